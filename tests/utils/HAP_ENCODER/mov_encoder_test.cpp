#include "utils/HAP_ENCODER/Hap_Mov_Encoder2.h"

#include <gtest/gtest.h>

#include "tests/common/thrown_text.h"
#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/platform/sysctl/cpu_count_seam.h"
#include "tests/common/temp_folder.h"
#include "tests/common/test_pictures.h"
#include "tests/utils/HAP_ENCODER/frame_sink.h"
#include "tests/utils/VIDEO/movie_tables.h"

namespace {

using testutil::thrown_text;

// The module's processor-feature word: without the vector bit, the portable kernels run.
constexpr uint32_t kPortableFeatureWord = 0xF8;
static_assert((kPortableFeatureWord & DXTENC_FEATURE_VECTOR) == 0, "portable kernels");

// Pins the processor count the encoder sees, whatever the machine has.
struct CoreCount {
  explicit CoreCount(int available, int all = 1) { sysctl_set_cpu_counts_for_tests(available, all); }
  ~CoreCount() { sysctl_set_cpu_counts_for_tests(-1, -1); }
};

constexpr uint16_t kW = 24, kH = 12;
const VRational kRate{25, 1};

std::unique_ptr<HAP_Mov_Encoder> make_encoder(HapThreadingMethod threading, const char* path = nullptr,
                                              uint8_t codec = 1, uint8_t quality = 1, bool init = true,
                                              VRational rate = kRate) {
  auto enc = std::make_unique<HAP_Mov_Encoder>(path, kW, kH, 32, rate, 0, 1, false, 0, false, 1.0f, codec, threading,
                                               quality, path == nullptr, kPortableFeatureWord);
  if (!init) return enc;
  enc->init_encodeur(DXTENC_PIXFMT_ARGB8, 32, DXTENC_PAD_REPEAT, 0);
  enc->init_supp_encodeur(DXTENC_PIXFMT_ARGB15_1_LE, 32, DXTENC_PAD_REPEAT, 0, 1);
  enc->init_supp_encodeur(DXTENC_PIXFMT_ARGB15_1_LE, 32, DXTENC_PAD_REPEAT, 0, 2);
  return enc;
}

// The Hap frame of each test picture, made by one encoder alone.
std::vector<std::vector<uint8_t>> reference_frames(int count) {
  std::vector<std::vector<uint8_t>> out;
  auto enc = make_encoder(HAP_THREADING_SLICES);
  const HapFrameTap tap(*enc, [&](const uint8_t* d, uint32_t n) { out.emplace_back(d, d + n); });
  for (int i = 0; i < count; ++i) {
    auto pic = test_pictures::argb8_picture(kW, kH, i);
    enc->add_packed_buffer(pic.data(), kW * 4, 0);
  }
  enc->flush_frames();
  return out;
}

std::string file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The frames an encoder writes, from attach() until the recorder goes (before its encoder).
struct Recorder {
  std::vector<std::vector<uint8_t>> frames;
  std::unique_ptr<HapFrameTap> tap;
  void attach(HAP_Mov_Encoder& enc) {
    tap = std::make_unique<HapFrameTap>(enc, [this](const uint8_t* d, uint32_t n) { frames.emplace_back(d, d + n); });
  }
};

// The encoder the module ships has no way in for a test: the frames a test looks at come
// through the test program's own link (frame_sink.h), and no branch inside the encoder waits
// for them.
template <typename T, typename = void>
struct OffersAFrameSink : std::false_type {};
template <typename T>
struct OffersAFrameSink<T, std::void_t<decltype(&T::set_frame_sink_for_tests)>> : std::true_type {};

TEST(MovEncoder, ShipsWithoutAHookForTests) { EXPECT_FALSE(OffersAFrameSink<HAP_Mov_Encoder>::value); }

TEST(MovEncoder, OneEncoderWritesThePreviousFrameOnEachHandOff) {
  const auto ref = reference_frames(3);
  auto enc = make_encoder(HAP_THREADING_SLICES);
  EXPECT_EQ(enc->encoder_count(), 1u);
  EXPECT_FALSE(enc->frame_mode());
  Recorder rec;
  rec.attach(*enc);
  for (int i = 0; i < 3; ++i) {
    auto pic = test_pictures::argb8_picture(kW, kH, i);
    enc->add_packed_buffer(pic.data(), kW * 4, 0);
    EXPECT_EQ(rec.frames.size(), static_cast<size_t>(i));
  }
  enc->flush_frames();
  EXPECT_EQ(rec.frames, ref);
}

TEST(MovEncoder, FourEncodersKeepTheOrderOfThePictures) {
  const auto ref = reference_frames(6);
  CoreCount cores(4);
  for (int pictures : {6, 2}) {
    auto enc = make_encoder(HAP_THREADING_FRAMES);
    ASSERT_EQ(enc->encoder_count(), 4u);
    EXPECT_TRUE(enc->frame_mode());
    Recorder rec;
    rec.attach(*enc);
    std::vector<size_t> written_after;
    for (int i = 0; i < pictures; ++i) {
      auto pic = test_pictures::argb8_picture(kW, kH, i);
      enc->add_packed_buffer(pic.data(), kW * 4, 0);  // the copy is taken: pic may go
      written_after.push_back(rec.frames.size());
    }
    if (pictures == 6) {
      EXPECT_EQ(written_after, (std::vector<size_t>{0, 0, 0, 0, 1, 2}));
    }
    enc->flush_frames();
    ASSERT_EQ(rec.frames.size(), static_cast<size_t>(pictures));
    for (int i = 0; i < pictures; ++i) EXPECT_EQ(rec.frames[i], ref[i]) << "frame " << i;
    enc->flush_frames();  // nothing left in flight
    EXPECT_EQ(rec.frames.size(), static_cast<size_t>(pictures));
  }
}

// The first picture has every other encoder's copy prepared at its size; later pictures of
// other strides and of 16 bits still give the frames of one encoder alone, in order, and once
// flushed the prepared copies are in place.
TEST(MovEncoder, CopiesPreparedOnTheFirstPictureServeEveryPicture) {
  struct Picture { uint32_t stride; uint8_t index; };
  const Picture pictures[] = {{kW * 4, 0}, {kW * 4, 0}, {kW * 4 + 64, 0}, {kW * 4 + 64, 0},
                              {kW * 4 + 64, 0}, {kW * 8, 1}, {kW * 8, 1}, {kW * 4, 0}, {kW * 8 + 32, 2}};
  auto picture = [](const Picture& p, int i) {
    if (p.index == 0) return test_pictures::argb8_picture(kW, kH, i, p.stride);
    std::vector<uint8_t> pic(static_cast<size_t>(p.stride) * kH, 0);
    const auto pic8 = test_pictures::argb8_picture(kW, kH, i);
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW * 4u; ++x) {
        const uint16_t v = static_cast<uint16_t>(pic8[y * kW * 4 + x] << 7);
        pic[y * p.stride + x * 2] = static_cast<uint8_t>(v);
        pic[y * p.stride + x * 2 + 1] = static_cast<uint8_t>(v >> 8);
      }
    return pic;
  };
  auto run = [&](HapThreadingMethod threading) {
    auto enc = make_encoder(threading);
    Recorder rec;
    rec.attach(*enc);
    int i = 0;
    for (const Picture& p : pictures) {
      auto pic = picture(p, i++);
      enc->add_packed_buffer(pic.data(), p.stride, p.index);
      if (enc->frame_mode() && i == 1) {
        enc->flush_frames();
        for (uint32_t slot = 1; slot < enc->encoder_count(); ++slot)
          EXPECT_EQ(enc->encoder(slot)->plane_sizes[0], kW * 4u * kH) << "slot " << slot;
      }
    }
    enc->flush_frames();
    return rec.frames;
  };
  const auto ref = run(HAP_THREADING_SLICES);
  ASSERT_EQ(ref.size(), std::size(pictures));
  CoreCount cores(4);
  EXPECT_EQ(run(HAP_THREADING_FRAMES), ref);
}

TEST(MovEncoder, ThreadingMethodsAndProcessorCounts) {
  struct Case { uint32_t method; int available; int all; uint32_t count; bool frame_mode; };
  const Case cases[] = {
      {0, 3, 8, 3, true},  {2, 3, 8, 3, true},   {7, 3, 8, 3, true},   {1, 16, 16, 1, false},
      {2, 0, 5, 5, true},  {2, 0, 0, 1, true},   {2, 200, 200, 128, true},
  };
  for (const Case& c : cases) {
    CoreCount cores(c.available, c.all);
    auto enc = make_encoder(static_cast<HapThreadingMethod>(c.method));
    EXPECT_EQ(enc->encoder_count(), c.count) << "method " << c.method << " cores " << c.available;
    EXPECT_EQ(enc->frame_mode(), c.frame_mode) << "method " << c.method << " cores " << c.available;
  }
}

TEST(MovEncoder, QualityIsClamped) {
  const uint8_t in[] = {0, 1, 3, 9};
  const uint8_t out[] = {1, 1, 3, 3};
  for (int i = 0; i < 4; ++i) {
    auto enc = make_encoder(HAP_THREADING_SLICES, nullptr, 1, in[i], false);
    EXPECT_EQ(enc->quality(), out[i]);
    EXPECT_EQ(enc->encoder(0)->quality, out[i]);
  }
}

TEST(MovEncoder, IndexAboveTwoIsRefused) {
  auto enc = make_encoder(HAP_THREADING_SLICES);
  auto pic = test_pictures::argb8_picture(kW, kH, 0);
  EXPECT_EQ(thrown_text([&] { enc->add_packed_buffer(pic.data(), kW * 4, 3); }), "Invalid encodeur index");
  std::vector<uint8_t> pic16(kW * kH * 8, 0);
  enc->add_packed_buffer(pic16.data(), kW * 8, 2);
  enc->flush_frames();
}

bool file_exists(const std::string& path) { return std::ifstream(path).good(); }

TEST(MovEncoder, CodecSelectorNamesTheSampleEntry) {
  struct Case { uint8_t selector; const char* fourcc; HAPCodec codec; };
  const Case cases[] = {{0, "HapA", HAPAlphaOnly}, {1, "Hap1", HAP}, {2, "Hap5", HAPA},
                        {3, "HapY", HAPQ},         {4, "HapM", HAPQA}, {5, "Hap7", HAPBC7}};
  const TempFolder dir("velmo_selector_");
  for (const Case& c : cases) {
    const std::string path = dir + "/selector.mov";
    {
      HAP_Mov_Encoder enc(path.c_str(), kW, kH, 32, kRate, 0, 1, false, 0, false, 1.0f, c.selector,
                          HAP_THREADING_SLICES, 1, false, kPortableFeatureWord);
      EXPECT_EQ(enc.encoder(0)->codec, c.codec);
      try {
        enc.init_encodeur(DXTENC_PIXFMT_ARGB8, 32, DXTENC_PAD_REPEAT, 0);
      } catch (const std::runtime_error&) {
        std::remove(path.c_str());
        continue;  // this variant's block encoder is not available at this quality
      }
      auto pic = test_pictures::argb8_picture(kW, kH, 0);
      enc.add_packed_buffer(pic.data(), kW * 4, 0);
      enc.close();
    }
    std::ifstream f(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find(c.fourcc), std::string::npos) << c.fourcc;
    std::remove(path.c_str());
  }
  const std::string bad = dir + "/bad_selector.mov";
  EXPECT_EQ(thrown_text([&] {
              HAP_Mov_Encoder enc(bad.c_str(), kW, kH, 32, kRate, 0, 1, false, 0, false, 1.0f, 6,
                                  HAP_THREADING_SLICES, 1, false, kPortableFeatureWord);
            }),
            "Unsupported HAP Codec");
  EXPECT_FALSE(file_exists(bad));
}

TEST(MovEncoder, WithoutWriterEncodesAndWritesNothing) {
  CoreCount cores(2);
  auto enc = make_encoder(HAP_THREADING_FRAMES);
  Recorder rec;
  rec.attach(*enc);
  for (int i = 0; i < 3; ++i) {
    auto pic = test_pictures::argb8_picture(kW, kH, i);
    enc->add_packed_buffer(pic.data(), kW * 4, 0);
  }
  enc->close();
  EXPECT_EQ(rec.frames.size(), 3u);
}

// The video samples of a movie file as a reader finds them: each sample's bytes at its offset.
std::vector<std::vector<uint8_t>> movie_samples(const std::string& path) {
  const MovieFile movie = read_movie(path);
  std::vector<std::vector<uint8_t>> samples;
  const TrackTables* video = movie.track("vide");
  if (video == nullptr || video->chunk_offsets.size() != video->sample_count) return samples;
  for (uint32_t i = 0; i < video->sample_count; ++i) {
    const auto first = movie.bytes.begin() + static_cast<std::ptrdiff_t>(video->chunk_offsets[i]);
    samples.emplace_back(first, first + video->sample_sizes.at(i));
  }
  return samples;
}

// Picture 5 cannot be packed. Its failure reaches the caller at the first call that collects it;
// the movie is still closed, with pictures 0 to 4 and nothing dealt after 5, and the close says
// the render failed.
TEST(MovEncoder, AFailedFrameEndsTheMovieWithTheFramesBeforeIt) {
  const auto ref = reference_frames(5);
  struct Case { HapThreadingMethod threading; int cores; };
  for (const Case c : {Case{HAP_THREADING_SLICES, 1}, Case{HAP_THREADING_FRAMES, 2}, Case{HAP_THREADING_FRAMES, 4}}) {
    CoreCount cores(c.cores);
    const TempFolder dir("velmo_failed_frame_");
    const std::string path = dir + "/m.mov";
    auto enc = make_encoder(c.threading, path.c_str());
    Recorder rec;
    rec.attach(*enc);
    testing::internal::CaptureStdout();
    std::string error;
    int refused_at = -1;
    for (int i = 0; i < 12 && error.empty(); ++i) {
      if (i == 5) {
        enc->flush_frames();  // pictures 0 to 4 are written; the slot of picture 5 is free
        enc->encoder(5 % enc->encoder_count())->frame.data_size = 3;
      }
      auto pic = test_pictures::argb8_picture(kW, kH, i);
      error = thrown_text([&] { enc->add_packed_buffer(pic.data(), kW * 4, 0); });
      if (!error.empty()) refused_at = i;
    }
    EXPECT_EQ(refused_at, 5 + static_cast<int>(enc->encoder_count())) << c.cores;
    EXPECT_EQ(error, "Hap frame encoding failed : frame 5 could not be encoded; the movie ends with the frames before it");
    // Every later picture is refused: the movie cannot go on after a gap.
    auto pic = test_pictures::argb8_picture(kW, kH, 0);
    EXPECT_EQ(thrown_text([&] { enc->add_packed_buffer(pic.data(), kW * 4, 0); }), error);
    EXPECT_EQ(thrown_text([&] { enc->close(); }),
              "Hap frame encoding failed : frame 5 could not be encoded; the movie holds the 5 frames before it");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("WARNING : Empty hap frame queue 1\n"), std::string::npos);
    EXPECT_EQ(rec.frames, ref) << c.cores;
    EXPECT_EQ(movie_samples(path), ref) << c.cores;
    enc.reset();
  }
}

// After one good frame the failure says so in the singular: the movie ends with, and holds, the
// one frame before the failed one.
TEST(MovEncoder, AFailedSecondFrameSaysTheOneFrameBeforeIt) {
  const TempFolder dir("velmo_second_fails_");
  const std::string path = dir + "/m.mov";
  CoreCount cores(1);
  auto enc = make_encoder(HAP_THREADING_SLICES, path.c_str());
  testing::internal::CaptureStdout();
  std::string error;
  for (int i = 0; i < 3 && error.empty(); ++i) {
    if (i == 1) {
      enc->flush_frames();
      enc->encoder(0)->frame.data_size = 3;
    }
    auto pic = test_pictures::argb8_picture(kW, kH, i);
    error = thrown_text([&] { enc->add_packed_buffer(pic.data(), kW * 4, 0); });
  }
  EXPECT_EQ(error, "Hap frame encoding failed : frame 1 could not be encoded; the movie ends with the frame before it");
  EXPECT_EQ(thrown_text([&] { enc->close(); }),
            "Hap frame encoding failed : frame 1 could not be encoded; the movie holds the frame before it");
  testing::internal::GetCapturedStdout();
  enc.reset();
  EXPECT_EQ(movie_samples(path), reference_frames(1));
}

// A movie of no frame (the first one failed, or none came) is not written: what was at the path
// stays as it was.
TEST(MovEncoder, AMovieOfNoFrameIsNotWritten) {
  const TempFolder dir("velmo_no_frame_");
  const std::string path = dir + "/m.mov";
  const std::string before = "an existing movie, not to be touched";
  for (const bool first_fails : {false, true}) {
    std::ofstream(path, std::ios::binary) << before;
    CoreCount cores(1);
    auto enc = make_encoder(HAP_THREADING_SLICES, path.c_str());
    testing::internal::CaptureStdout();
    if (first_fails) {
      enc->encoder(0)->frame.data_size = 3;
      auto pic = test_pictures::argb8_picture(kW, kH, 0);
      enc->add_packed_buffer(pic.data(), kW * 4, 0);
    }
    EXPECT_EQ(thrown_text([&] { enc->close(); }),
              first_fails ? "Hap frame encoding failed : frame 0 could not be encoded; no movie was written"
                          : "No frame was added : no movie was written");
    testing::internal::GetCapturedStdout();
    enc.reset();
    EXPECT_EQ(file_bytes(path), before) << first_fails;
  }
}

// At 1/89478 fps one frame holds 4,294,944,000 samples of 48 kHz sound, two frames more than the
// movie index counts. The second picture is refused when it is submitted, with the writer's
// reason, while the first is still in flight (the refusal does not collect it, in either mode);
// the first reaches the movie when the frames are flushed, and the refusal stands after that.
// The movie is not closed: its sound would take 8 GB of disk.
TEST(MovEncoder, APictureWhoseSoundPassesTheIndexIsRefusedAtSubmission) {
  const auto ref = reference_frames(1);
  const TempFolder dir("velmo_sound_guard_");
  const std::string path = dir + "/m.mov";
  const std::string refused = "Audio sample count too large for the movie index";
  struct Case { HapThreadingMethod threading; int cores; };
  for (const Case c : {Case{HAP_THREADING_SLICES, 1}, Case{HAP_THREADING_FRAMES, 4}}) {
    CoreCount cores(c.cores);
    auto enc = make_encoder(c.threading, path.c_str(), 1, 1, true, VRational{1, 89478});
    enc->set_audio_tracks_properties(1, 48000, 16, 1, false, 0);
    Recorder rec;
    rec.attach(*enc);
    auto first = test_pictures::argb8_picture(kW, kH, 0);
    auto second = test_pictures::argb8_picture(kW, kH, 1);
    enc->add_packed_buffer(first.data(), kW * 4, 0);
    EXPECT_EQ(thrown_text([&] { enc->add_packed_buffer(second.data(), kW * 4, 0); }), refused) << c.cores;
    EXPECT_TRUE(rec.frames.empty()) << c.cores;
    enc->flush_frames();
    EXPECT_EQ(rec.frames, ref) << c.cores;
    EXPECT_EQ(thrown_text([&] { enc->add_packed_buffer(second.data(), kW * 4, 0); }), refused) << c.cores;
    enc->flush_frames();
    EXPECT_EQ(rec.frames, ref) << c.cores;
  }
}

// The descriptors of this process that lead into `folder` (the folder itself included), as
// "descriptor -> path"; the second is false where the system does not list them.
std::pair<std::vector<std::string>, bool> descriptors_leading_into(const std::string& folder) {
  std::vector<std::string> found;
  char* real = realpath(folder.c_str(), nullptr);
  DIR* fds = opendir("/proc/self/fd");
  if (real == nullptr || fds == nullptr) {
    free(real);
    if (fds != nullptr) closedir(fds);
    return {found, false};
  }
  const std::string root = real;
  free(real);
  while (const dirent* e = readdir(fds)) {
    if (e->d_name[0] == '.' || std::atoi(e->d_name) == dirfd(fds)) continue;
    char target[PATH_MAX];
    const ssize_t n = readlink((std::string("/proc/self/fd/") + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string to(target, static_cast<size_t>(n));
    if (to == root || to.compare(0, root.size() + 1, root + "/") == 0) found.push_back(e->d_name + (" -> " + to));
  }
  closedir(fds);
  return {found, true};
}

// An encoder destroyed with frames still on its workers and its movie never closed ends as a
// render given up: the workers are joined before their encoders go, no descriptor is left on the
// folder, the movie or its temporary file, the temporary file is removed and the file that was at
// the output stays byte for byte.
TEST(MovEncoder, DestroyedWithFramesInFlight) {
  const TempFolder dir("velmo_in_flight_");
  const std::string path = dir + "/out.mov";
  const std::string before = "an existing movie, not to be touched";
  std::ofstream(path, std::ios::binary) << before;
  CoreCount cores(4);
  auto enc = make_encoder(HAP_THREADING_FRAMES, path.c_str());
  ASSERT_GT(enc->encoder_count(), 1u);
  for (int i = 0; i < 3; ++i) {
    auto pic = test_pictures::argb8_picture(kW, kH, i);
    enc->add_packed_buffer(pic.data(), kW * 4, 0);
  }
  EXPECT_EQ(names_in(dir).size(), 2u) << "the movie is written under a temporary name beside the output";
  enc.reset();
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"out.mov"});
  EXPECT_EQ(file_bytes(path), before);
  const auto held = descriptors_leading_into(dir);
  if (held.second) {
    EXPECT_EQ(held.first, std::vector<std::string>{}) << "descriptors left open into " << dir.path();
  }
}

// No file is touched before open_movie: an encoder whose set-up is refused leaves a movie that
// was at the path byte for byte; a path that cannot be created is refused by open_movie.
TEST(MovEncoder, TheFileIsCreatedOnlyWhenTheMovieIsOpened) {
  const TempFolder dir("velmo_kept_");
  const std::string path = dir + "/kept.mov";
  const std::string before = "an existing movie, not to be touched";
  std::ofstream(path, std::ios::binary) << before;
  {
    auto enc = make_encoder(HAP_THREADING_SLICES, path.c_str(), 1, 1, false);
    EXPECT_THROW(enc->init_encodeur(DXTENC_PIXFMT_NONE, 32, DXTENC_PAD_REPEAT, 0), std::runtime_error);
  }
  EXPECT_EQ(file_bytes(path), before);
  {
    auto enc = make_encoder(HAP_THREADING_SLICES, path.c_str());
    EXPECT_EQ(file_bytes(path), before);
    enc->open_movie();
    enc->open_movie();  // once only
  }
  EXPECT_EQ(file_bytes(path), before);  // a movie never closed does not take the path
  const std::string dir_path = dir + "/no_such_dir/x.mov";
  auto enc = make_encoder(HAP_THREADING_SLICES, dir_path.c_str());
  EXPECT_THROW(enc->open_movie(), std::runtime_error);
}

}  // namespace
