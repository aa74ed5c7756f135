/*
 * Shows the output options window, blocks until the user decides, and copies the choices out. The
 * controller is built from the caller's current values, and a modal session runs over its window
 * until a button sets a result or the session itself ends. The values are read back only on
 * acceptance, and before the window is closed, because the getters look at the live controls.
 */
#include "VelmoVodOdEncoder/Mac/Velmo_HAP_AEIO_Dialogs_Cocoa.h"

#include "VelmoVodOdEncoder/Mac/Velmo_HAP_Video_Out_Controller.h"

namespace {

// Ends the modal session on every way out, an exception from an event handler included.
class ModalSessionScope {
 public:
  ModalSessionScope(appkit::Application& app, appkit::Window& window)
      : app_(app), session_(app.begin_modal_session_for_window(window)) {}
  ~ModalSessionScope() { app_.end_modal_session(session_); }
  ModalSessionScope(const ModalSessionScope&) = delete;
  ModalSessionScope& operator=(const ModalSessionScope&) = delete;
  appkit::ModalSession* get() const { return session_; }

 private:
  appkit::Application& app_;
  appkit::ModalSession* session_;
};

}  // namespace

int Velmo_HAP_AEIO_Video_Out_Dialog(DialogCodec* codec, bool* use_snappy, int* chunks_count,
                                    int* lossy_quality, int* frame_threading_mode,
                                    int* output_flags) {
  std::unique_ptr<Velmo_HAP_Mov_Video_Out_Controller> controller =
      Velmo_HAP_Mov_Video_Out_Controller::alloc_init(*codec, *use_snappy, *chunks_count,
                                                     *lossy_quality, *frame_threading_mode,
                                                     *output_flags);
  if (!controller) return 0;

  // Declared after the controller, so it is destroyed first: the window is closed on every later
  // return while the controller still exists.
  struct CloseOnExit {
    Velmo_HAP_Mov_Video_Out_Controller& c;
    ~CloseOnExit() { c.close_window(); }
  } close_on_exit{*controller};

  appkit::Application& app = appkit::Application::shared();
  appkit::ModalResponse response = appkit::modal_response_continue;
  {
    ModalSessionScope session(app, *controller->get_window());
    for (;;) {
      response = app.run_modal_session(session.get());
      // The buttons only record a result, so it is looked at after each pass: Ok gives 1, Cancel
      // gives 2, and 0 keeps the loop going.
      if (controller->get_result() != 0 || response != appkit::modal_response_continue) break;
      // Sleep until the user does something: running the session again at once would only
      // spin the processor while the window waits for a click.
      app.wait_for_event(session.get());
    }
  }

  if (controller->get_result() != 1 && response != appkit::modal_response_stop) return 0;
  *codec = static_cast<DialogCodec>(controller->get_codec());
  *use_snappy = controller->get_use_snappy();
  *chunks_count = controller->get_chunk_count();
  *lossy_quality = controller->get_lossy_quality();
  *frame_threading_mode = controller->get_frame_threading_mode();
  *output_flags = controller->get_output_flags();
  return 1;
}
