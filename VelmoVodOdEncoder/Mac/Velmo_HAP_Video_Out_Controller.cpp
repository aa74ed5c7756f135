/*
 * Builds the options window from native controls and uses those controls as the store of the
 * chosen values. alloc_init creates the window first and then pushes the starting values through
 * the setters; the getters read the controls again when the caller collects the result. The Ok and
 * Cancel actions set theResult, which whoever runs the modal session has to watch, while the other
 * actions refresh dependent controls. The chunk count lives in two controls, a text field and a
 * stepper, kept in step by the stepper's action and by the end-of-editing callback.
 */
#include "VelmoVodOdEncoder/Mac/Velmo_HAP_Video_Out_Controller.h"

#include <new>

namespace {

constexpr const char* kVersionText = "Oxbrin 2.1.6";
// The delegate callbacks compare the sender's tag with this one, so notices from another field are
// ignored.
constexpr int kChunkFieldTag = 2;
constexpr int kChunkStepperTag = 1;
constexpr int kMinChunks = 1;
constexpr int kMaxChunks = 64;
// Two digits are enough for the largest count, 64; a typed 99 still passes this limit and is
// brought down to 64 when editing ends.
constexpr std::size_t kChunkFieldMaxDigits = 2;

// Codec positions whose speed/quality level means something.
bool codec_has_quality(int codec) {
  // Position 4, HAP Alpha Only, is the one menu entry left out, so choosing it disables the
  // quality controls.
  return codec == 0 || codec == 1 || codec == 2 || codec == 3 || codec == 5;
}

}  // namespace

using appkit::Rect;
using appkit::make_rect;

std::unique_ptr<Velmo_HAP_Mov_Video_Out_Controller> Velmo_HAP_Mov_Video_Out_Controller::alloc_init(
    int codec, bool use_snappy, int chunks_count, int lossy_quality, int frame_threading_mode,
    int output_flags) {
  // The nothrow form turns a failed allocation of the controller into null; the catch below does
  // the same for an exception thrown while the window is built or filled.
  std::unique_ptr<Velmo_HAP_Mov_Video_Out_Controller> self(
      new (std::nothrow) Velmo_HAP_Mov_Video_Out_Controller());
  if (!self) return nullptr;
  try {
    self->_codec = codec;
    // The name lists come before create_ui, which loads the codec menu from arrayNameCodec, and
    // the setters further down need the controls that create_ui makes.
    self->init_array_name_codec();
    self->init_array_name_quality();
    self->init_array_name_frame_threading();
    self->create_ui();
    self->theResult = 0;

    self->set_codec(codec);
    self->set_use_snappy(use_snappy);
    self->set_chunk_count(chunks_count);
    self->set_lossy_quality(lossy_quality);
    self->set_frame_threading_mode(frame_threading_mode);
    // Runs after set_use_snappy because it reads the checkbox: with Snappy off, the chunk label,
    // field and stepper start disabled.
    self->update_ui_chunk();
    self->update_ui_lossy_quality();
    self->set_output_flags(output_flags);
    self->update_ui_tc();
  } catch (...) {
    return nullptr;
  }
  return self;
}

Velmo_HAP_Mov_Video_Out_Controller::~Velmo_HAP_Mov_Video_Out_Controller() {
  // The field must not call back into a controller that is gone.
  if (valChunkCount) valChunkCount->set_delegate(nullptr);
}

void Velmo_HAP_Mov_Video_Out_Controller::init_array_name_codec() {
  // The position in this list is the codec number: set_codec indexes it, and get_codec searches an
  // equal list of its own, so a change must be made in both.
  arrayNameCodec = {"HAP", "HAPA", "HAPQ", "HAPQA", "HAP Alpha Only", "HAP R"};
}

void Velmo_HAP_Mov_Video_Out_Controller::init_array_name_quality() {
  arrayNameQuality = {"Slow", "Normal", "Fast"};
}

void Velmo_HAP_Mov_Video_Out_Controller::init_array_name_frame_threading() {
  arrayNameFrameThreading = {"Auto", "Enabled", "Disabled"};
}

std::shared_ptr<appkit::Window> Velmo_HAP_Mov_Video_Out_Controller::create_main_window_with_rect(
    Rect content_rect) {
  auto window = std::make_shared<appkit::Window>(content_rect, appkit::window_style_titled,
                                                 appkit::BackingStoreType::buffered, false);
  window->center();
  window->set_title(appkit::string_with_format("Velmo HAP Encoder %s", kVersionText));
  window->make_key_and_order_front();
  return window;
}

// theWindow must be assigned before this is called, since the label is added to its content view.
std::shared_ptr<appkit::TextField> Velmo_HAP_Mov_Video_Out_Controller::
    create_label_at_rect_and_initial_text(Rect frame, const std::string& text) {
  auto label = std::make_shared<appkit::TextField>();
  label->set_string_value(text);
  label->set_bezeled(false);
  label->set_draws_background(false);
  label->set_editable(false);
  label->set_selectable(false);
  label->set_frame(frame);
  theWindow->content_view().add_subview(label);
  return label;
}

std::shared_ptr<appkit::TextField> Velmo_HAP_Mov_Video_Out_Controller::
    create_label_multilines_at_rect_and_initial_text(Rect frame, const std::string& text) {
  auto label = create_label_at_rect_and_initial_text(frame, text);
  label->set_wraps(true);
  return label;
}

void Velmo_HAP_Mov_Video_Out_Controller::create_ui() {
  theWindow = create_main_window_with_rect(make_rect(0, 0, 400, 350));
  appkit::View& content = theWindow->content_view();

  auto push_button = [&](Rect frame, const char* title, void (Velmo_HAP_Mov_Video_Out_Controller::*
                                                                 action)()) {
    auto b = std::make_shared<appkit::Button>(frame);
    b->set_button_type(appkit::ButtonType::momentary_push_in);
    b->set_title(title);
    // The inner lambda copies action and the controller's plain pointer, so it stays usable after
    // create_ui returns, but the controller must live as long as the button can fire.
    b->set_action([this, action] { (this->*action)(); });
    content.add_subview(b);
    return b;
  };
  auto check_box = [&](Rect frame, const char* title) {
    auto b = std::make_shared<appkit::Button>(frame);
    b->set_button_type(appkit::ButtonType::check_box);
    b->set_title(title);
    content.add_subview(b);
    return b;
  };

  cancelButton = push_button(make_rect(188, 20, 100, 25), "Cancel",
                             &Velmo_HAP_Mov_Video_Out_Controller::clicked_cancel);
  okButton = push_button(make_rect(294, 20, 100, 25), "Ok",
                         &Velmo_HAP_Mov_Video_Out_Controller::clicked_ok);

  nameCodec = create_label_at_rect_and_initial_text(make_rect(25, 310, 80, 25), "Codec :");
  codecMenu = std::make_shared<appkit::PopUpButton>(make_rect(195, 310, 180, 25));
  codecMenu->add_items_with_titles(arrayNameCodec);
  codecMenu->set_action([this] { clicked_codec(); });
  content.add_subview(codecMenu);

  checkboxSnappy = check_box(make_rect(25, 280, 350, 25), "Use snappy compression");
  checkboxSnappy->set_action([this] { clicked_snappy(); });

  nameChunkCount =
      create_label_at_rect_and_initial_text(make_rect(25, 250, 140, 25), "Chunks count :");
  valChunkCount = std::make_shared<appkit::TextField>(make_rect(195, 250, 40, 25));
  valChunkCount->set_editable(true);
  valChunkCount->set_tag(kChunkFieldTag);
  valChunkCount->set_delegate(this);
  content.add_subview(valChunkCount);

  stepperChunks = std::make_shared<appkit::Stepper>(make_rect(235, 250, 30, 25));
  stepperChunks->set_tag(kChunkStepperTag);
  stepperChunks->set_min_value(kMinChunks);
  stepperChunks->set_max_value(kMaxChunks);
  stepperChunks->set_increment(1);
  // At 64 a further step up stays at 64 instead of going round to 1.
  stepperChunks->set_value_wraps(false);
  stepperChunks->set_action([this] { act_stepper_chunks(); });
  content.add_subview(stepperChunks);

  nameQuality =
      create_label_at_rect_and_initial_text(make_rect(25, 220, 100, 25), "Speed/Quality :");
  sliderQuality = std::make_shared<appkit::Slider>(make_rect(130, 220, 175, 25));
  sliderQuality->set_min_value(1);
  sliderQuality->set_max_value(3);
  sliderQuality->set_number_of_tick_marks(3);
  // With three ticks over the range 1 to 3, the slider can rest only on 1, 2 or 3.
  sliderQuality->set_allows_tick_mark_values_only(true);
  sliderQuality->set_action([this] { act_slider_quality(); });
  content.add_subview(sliderQuality);
  resultQuality = create_label_at_rect_and_initial_text(make_rect(310, 220, 80, 25), "");

  checkboxFrameThreading =
      check_box(make_rect(25, 190, 350, 25), "Encode multiple frames simultaneously");

  checkboxWriteTc = check_box(make_rect(25, 160, 350, 25), "Write timecode");
  // Both timecode boxes stay hidden, yet set_output_flags still sets them and get_output_flags
  // still reads them, so their two flags pass through the window.
  checkboxWriteTc->set_hidden(true);
  checkboxWriteTc->set_action([this] { act_btn_write_timecode(); });

  checkboxWriteNonDropFrameTc = check_box(make_rect(50, 130, 325, 25), "Non Drop frame timecode");
  checkboxWriteNonDropFrameTc->set_tool_tip("Have an effect only with 29.97 and 59.94 fps");
  checkboxWriteNonDropFrameTc->set_hidden(true);
}

void Velmo_HAP_Mov_Video_Out_Controller::close_window() {
  if (theWindow) theWindow->close();
}

// Only records the choice: the window stays open until the modal loop sees a nonzero theResult.
void Velmo_HAP_Mov_Video_Out_Controller::clicked_ok() { theResult = 1; }
void Velmo_HAP_Mov_Video_Out_Controller::clicked_cancel() { theResult = 2; }
void Velmo_HAP_Mov_Video_Out_Controller::clicked_snappy() { update_ui_chunk(); }
void Velmo_HAP_Mov_Video_Out_Controller::clicked_codec() { update_ui_lossy_quality(); }
void Velmo_HAP_Mov_Video_Out_Controller::act_slider_quality() { update_result_quality(); }
void Velmo_HAP_Mov_Video_Out_Controller::act_btn_write_timecode() { update_ui_tc(); }

void Velmo_HAP_Mov_Video_Out_Controller::act_stepper_chunks() {
  valChunkCount->set_string_value(appkit::string_with_format(
      "%lu", static_cast<unsigned long>(stepperChunks->integer_value())));
}

void Velmo_HAP_Mov_Video_Out_Controller::update_ui_chunk() {
  const bool enabled = get_use_snappy();
  nameChunkCount->set_enabled(enabled);
  valChunkCount->set_enabled(enabled);
  stepperChunks->set_enabled(enabled);
}

void Velmo_HAP_Mov_Video_Out_Controller::update_ui_lossy_quality() {
  // Asks the menu rather than _codec, which does not change when the user picks another entry.
  const bool enabled = codec_has_quality(get_codec());
  nameQuality->set_enabled(enabled);
  sliderQuality->set_enabled(enabled);
  resultQuality->set_enabled(enabled);
}

void Velmo_HAP_Mov_Video_Out_Controller::update_result_quality() {
  const long v = sliderQuality->integer_value();
  switch (v) {
    case 1: resultQuality->set_string_value("Fast"); break;
    case 2: resultQuality->set_string_value("Normal"); break;
    case 3: resultQuality->set_string_value("Slow"); break;
    default:
      appkit::log_line("Invalid quality val : %d", static_cast<int>(v));
      resultQuality->set_string_value("");
      break;
  }
}

void Velmo_HAP_Mov_Video_Out_Controller::update_ui_tc() {
  checkboxWriteNonDropFrameTc->set_enabled(checkboxWriteTc->state() == appkit::control_state_on);
}

void Velmo_HAP_Mov_Video_Out_Controller::set_codec(int codec) {
  // A number outside the list falls back to the first entry: 7 is logged, stored as 0 and shown as
  // "HAP".
  if (codec >= 0 && codec <= 5) {
    _codec = codec;
    codecMenu->select_item_with_title(arrayNameCodec[static_cast<std::size_t>(codec)]);
  } else {
    appkit::log_line("Codec inconnu %d, overwrite HAP", codec);
    _codec = 0;
    codecMenu->select_item_with_title("HAP");
  }
}

// Turns the selected title back into its position: for "HAPQ" the loop stops at 2. A title that
// matches nothing gives 6, one past the last codec.
int Velmo_HAP_Mov_Video_Out_Controller::get_codec() const {
  static const char* const names[] = {"HAP", "HAPA", "HAPQ", "HAPQA", "HAP Alpha Only", "HAP R"};
  const std::string title = codecMenu->title_of_selected_item();
  for (int i = 0; i < 6; ++i) {
    if (title == names[i]) return i;
  }
  return 6;
}

void Velmo_HAP_Mov_Video_Out_Controller::set_use_snappy(bool use_snappy) {
  checkboxSnappy->set_state(use_snappy ? appkit::control_state_on : appkit::control_state_off);
}

bool Velmo_HAP_Mov_Video_Out_Controller::get_use_snappy() const {
  return checkboxSnappy->state() == appkit::control_state_on;
}

// Brings the count into 1..64 and writes it to both controls, so they start equal: 0 becomes 1,
// and 200 becomes 64.
void Velmo_HAP_Mov_Video_Out_Controller::set_chunk_count(int chunks_count) {
  int n = chunks_count;
  if (n < kMinChunks) n = kMinChunks;
  if (n > kMaxChunks) n = kMaxChunks;
  valChunkCount->set_string_value(appkit::string_with_format("%d", n));
  stepperChunks->set_integer_value(n);
}

// The field may hold text whose editing has not ended, so the limits are applied again here: "99"
// gives 64, while "0" and an empty field give 1.
int Velmo_HAP_Mov_Video_Out_Controller::get_chunk_count() const {
  const std::string& text = valChunkCount->string_value();
  if (text.empty()) return kMinChunks;
  const int v = appkit::string_int_value(text);
  if (v < kMinChunks) return kMinChunks;
  if (v > kMaxChunks) return kMaxChunks;
  return v;
}

void Velmo_HAP_Mov_Video_Out_Controller::set_lossy_quality(int lossy_quality) {
  if (lossy_quality >= 1 && lossy_quality <= 3) {
    sliderQuality->set_integer_value(lossy_quality);
  } else {
    appkit::log_line("Lossy Quality inconnu %d, overwrite normal", lossy_quality);
    sliderQuality->set_integer_value(2);
  }
  // Setting the slider from code is followed by this call so that the word beside it matches;
  // otherwise only the slider's action refreshes it.
  update_result_quality();
}

int Velmo_HAP_Mov_Video_Out_Controller::get_lossy_quality() const {
  const long v = sliderQuality->integer_value();
  if (v >= 1 && v <= 3) return static_cast<int>(v);
  appkit::log_line("Lossy Quality inconnu %d, overwrite normal", static_cast<int>(v));
  return 2;
}

// The box has two states for three modes: 2 clears it and anything else ticks it. Reading back
// gives 1 or 2, so a mode of 0 comes out as 1.
void Velmo_HAP_Mov_Video_Out_Controller::set_frame_threading_mode(int mode) {
  checkboxFrameThreading->set_state(mode != 2 ? appkit::control_state_on
                                              : appkit::control_state_off);
}

int Velmo_HAP_Mov_Video_Out_Controller::get_frame_threading_mode() const {
  return checkboxFrameThreading->state() == appkit::control_state_on ? 1 : 2;
}

void Velmo_HAP_Mov_Video_Out_Controller::set_output_flags(int flags) {
  // Only the lowest byte is looked at, and in it the bits worth 2 and 4. Flags of 7 tick both
  // boxes, and get_output_flags then returns 6, because the other bits are not kept.
  const unsigned low = static_cast<unsigned>(flags) & 0xFFu;
  checkboxWriteTc->set_state((low & 2u) ? appkit::control_state_on : appkit::control_state_off);
  checkboxWriteNonDropFrameTc->set_state((low & 4u) ? appkit::control_state_on
                                                    : appkit::control_state_off);
}

int Velmo_HAP_Mov_Video_Out_Controller::get_output_flags() const {
  int flags = 0;
  if (checkboxWriteTc->state() == appkit::control_state_on) flags += 2;
  if (checkboxWriteNonDropFrameTc->state() == appkit::control_state_on) flags += 4;
  return flags;
}

unsigned long Velmo_HAP_Mov_Video_Out_Controller::get_chunks_count_intern() const {
  return str_to_nsuinteger(&valChunkCount->string_value(), kMinChunks, kMaxChunks, kMinChunks);
}

// Rewrites the field with the limited number and copies it to the stepper, so the next step starts
// from what was typed: "99" becomes 64 in both, and an empty field becomes 1.
void Velmo_HAP_Mov_Video_Out_Controller::update_chunks_entry() {
  const unsigned long n = get_chunks_count_intern();
  valChunkCount->set_string_value(appkit::string_with_format("%lu", n));
  stepperChunks->set_integer_value(static_cast<long>(n));
}

unsigned long Velmo_HAP_Mov_Video_Out_Controller::str_to_nsuinteger(const std::string* str,
                                                                  unsigned long min_v,
                                                                  unsigned long max_v,
                                                                  unsigned long default_v) {
  if (str == nullptr || str->empty()) return default_v;
  // A negative text reads as a huge unsigned value and so lands on the maximum.
  const unsigned long v = static_cast<unsigned long>(appkit::string_integer_value(*str));
  if (v < min_v) return min_v;
  if (v > max_v) return max_v;
  return v;
}

// Filters the text while it is being typed, keeping the first two decimal digits: "1a23" is
// reduced to "123" and then to "12".
void Velmo_HAP_Mov_Video_Out_Controller::control_text_did_change(
    const appkit::Notification& notification) {
  auto* field = dynamic_cast<appkit::TextField*>(notification.object);
  if (field == nullptr || field->tag() != kChunkFieldTag) return;
  const std::string& text = field->string_value();
  const std::string filtered =
      appkit::substring_to_index(appkit::string_by_keeping_decimal_digits(text),
                                 kChunkFieldMaxDigits);
  // Writes back only when something was removed, so text that already fits is not replaced under
  // the user's cursor.
  if (filtered != text) field->set_string_value(filtered);
}

// The range is applied only once editing ends, so the field may be empty or hold 0 for a moment
// while another number is typed.
void Velmo_HAP_Mov_Video_Out_Controller::control_text_did_end_editing(
    const appkit::Notification& notification) {
  auto* field = dynamic_cast<appkit::TextField*>(notification.object);
  if (field != nullptr && field->tag() == kChunkFieldTag) update_chunks_entry();
}
