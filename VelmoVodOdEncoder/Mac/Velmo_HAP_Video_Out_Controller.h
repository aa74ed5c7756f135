// The options window of a Hap movie output: codec, Snappy and chunk count, speed/quality,
// frame threading and the hidden timecode flags, edited in one modal window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/appkit.h"

class Velmo_HAP_Mov_Video_Out_Controller : public appkit::TextFieldDelegate {
 public:
  // Builds the controller and its window on the given values; null when that fails.
  static std::unique_ptr<Velmo_HAP_Mov_Video_Out_Controller> alloc_init(
      int codec, bool use_snappy, int chunks_count, int lossy_quality, int frame_threading_mode,
      int output_flags);
  ~Velmo_HAP_Mov_Video_Out_Controller() override;

  void init_array_name_codec();
  void init_array_name_quality();
  void init_array_name_frame_threading();
  void create_ui();
  std::shared_ptr<appkit::Window> create_main_window_with_rect(appkit::Rect content_rect);
  std::shared_ptr<appkit::TextField> create_label_at_rect_and_initial_text(appkit::Rect frame,
                                                                          const std::string& text);
  std::shared_ptr<appkit::TextField> create_label_multilines_at_rect_and_initial_text(
      appkit::Rect frame, const std::string& text);

  appkit::Window* get_window() const { return theWindow.get(); }
  void close_window();
  int get_result() const { return theResult; }

  // Actions of the controls.
  void clicked_ok();
  void clicked_cancel();
  void clicked_snappy();
  void clicked_codec();
  void act_slider_quality();
  void act_btn_write_timecode();
  void act_stepper_chunks();

  void update_ui_chunk();
  void update_ui_lossy_quality();
  void update_result_quality();
  void update_ui_tc();

  void set_codec(int codec);
  int get_codec() const;
  void set_use_snappy(bool use_snappy);
  bool get_use_snappy() const;
  void set_chunk_count(int chunks_count);
  int get_chunk_count() const;
  void set_lossy_quality(int lossy_quality);
  int get_lossy_quality() const;
  void set_frame_threading_mode(int mode);
  int get_frame_threading_mode() const;
  void set_output_flags(int flags);
  int get_output_flags() const;
  void set_use_simd(bool) {}
  bool get_use_simd() const { return true; }
  void set_use_mp(bool) {}
  bool get_use_mp() const { return true; }

  unsigned long get_chunks_count_intern() const;
  void update_chunks_entry();
  // A null or empty text gives the default; else its integer value read as unsigned, held
  // within [min_v, max_v].
  static unsigned long str_to_nsuinteger(const std::string* str, unsigned long min_v,
                                         unsigned long max_v, unsigned long default_v);

  // Text-field delegate of the chunk field.
  void control_text_did_change(const appkit::Notification& notification) override;
  void control_text_did_end_editing(const appkit::Notification& notification) override;

  int codec() const { return _codec; }
  void setCodec(int codec) { _codec = codec; }

 private:
  Velmo_HAP_Mov_Video_Out_Controller() = default;

  std::shared_ptr<appkit::Window> theWindow;
  std::shared_ptr<appkit::Button> cancelButton;
  std::shared_ptr<appkit::Button> okButton;
  std::shared_ptr<appkit::PopUpButton> codecMenu;
  std::shared_ptr<appkit::Button> checkboxSimd;  // never created
  std::shared_ptr<appkit::Button> checkboxMp;    // never created
  std::shared_ptr<appkit::Button> checkboxSnappy;
  std::shared_ptr<appkit::TextField> nameCodec;
  std::shared_ptr<appkit::TextField> nameAdvanced;  // never created
  std::shared_ptr<appkit::TextField> nameChunkCount;
  std::shared_ptr<appkit::TextField> valChunkCount;
  std::shared_ptr<appkit::Stepper> stepperChunks;
  std::shared_ptr<appkit::TextField> nameQuality;
  std::shared_ptr<appkit::Slider> sliderQuality;
  std::shared_ptr<appkit::TextField> resultQuality;
  std::shared_ptr<appkit::Button> checkboxFrameThreading;
  std::shared_ptr<appkit::Button> checkboxWriteTc;
  std::shared_ptr<appkit::Button> checkboxWriteNonDropFrameTc;
  int theResult = 0;
  std::vector<std::string> arrayNameCodec;
  std::vector<std::string> arrayNameQuality;
  std::vector<std::string> arrayNameFrameThreading;
  int _codec = 0;
};
