// Whose file stands at the output at the end, from the states the watch records: the module's
// file is looked at first, an identity alone never decides, a number freed and given to a file of
// another type or birth is not the earlier file's, and what nothing tells apart is said to be
// untold.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "host/velmo_render_output.h"

namespace velmo_render {
namespace {

FileState file(ino_t ino, off_t size, time_t changed, mode_t type = S_IFREG) {
  FileState s;
  s.type = type;
  s.dev = 7;
  s.ino = ino;
  s.size = size;
  s.mtime.tv_sec = changed;
  s.ctime.tv_sec = changed;
  s.birth.tv_sec = changed;
  s.birth_known = true;
  return s;
}

// The same file made at `born`: the file system says when.
FileState born(FileState s, time_t born) {
  s.birth.tv_sec = born;
  return s;
}

// As a file system that keeps no birth gives it: the change time in its place.
FileState unborn(FileState s) {
  s.birth = s.ctime;
  s.birth_known = false;
  return s;
}

TEST(OutputOwner, TheModulesFileFirstAndNoIdentityAlone) {
  const FileState earlier = file(10, 4, 100), movie = file(20, 900, 300);
  FileState written_into = earlier;
  written_into.size = 9;
  written_into.ctime.tv_sec = 200;
  FileState touched = earlier;
  touched.mtime.tv_sec = 200;
  // One number for every file, as some file systems give: the earlier file, the module's, and
  // another program's differ in their states only.
  const FileState same_earlier = file(1, 4, 100), same_movie = file(1, 900, 300), same_other = file(1, 50, 250);
  const struct {
    const char* what;
    std::optional<FileState> before, own;
    FileState now;
    bool frames_differ;
    Owner owner;
  } cases[] = {
      {"the movie replaced the earlier file", earlier, movie, movie, false, Owner::ModulesFile},
      {"the movie where there was none", std::nullopt, movie, movie, false, Owner::ModulesFile},
      {"the earlier file as it was", earlier, movie, earlier, false, Owner::Earlier},
      {"the earlier file written into", earlier, movie, written_into, false, Owner::ChangedEarlier},
      {"the earlier file's times set", earlier, movie, touched, false, Owner::ChangedEarlier},
      {"a folder under the earlier file's number", earlier, movie, file(10, 4096, 200, S_IFDIR), false, Owner::Other},
      {"a folder under the earlier file's number, no births known", unborn(earlier), movie,
       unborn(file(10, 4096, 200, S_IFDIR)), false, Owner::Other},
      {"the earlier file's number, size and times, another birth", earlier, movie, born(earlier, 50), false,
       Owner::Other},
      {"the earlier file's number, another birth, written into", earlier, movie, born(written_into, 150), false,
       Owner::Other},
      {"another birth where the earlier file's is unknown", unborn(earlier), movie, born(earlier, 50), false,
       Owner::Earlier},
      {"another birth where the entry's is unknown", earlier, movie, unborn(born(written_into, 150)), false,
       Owner::ChangedEarlier},
      {"no births known: the earlier file as it was", unborn(earlier), unborn(movie), unborn(earlier), false,
       Owner::Earlier},
      {"no births known: the earlier file written into", unborn(earlier), unborn(movie), unborn(written_into), false,
       Owner::ChangedEarlier},
      {"the module's number, size and change time, another birth", earlier, movie, born(movie, 250), false,
       Owner::Other},
      {"the module's number, size and change time, no births known", unborn(earlier), unborn(movie),
       unborn(born(movie, 250)), false, Owner::ModulesFile},
      {"the movie under the earlier file's reused number", file(20, 4, 100), movie, movie, false, Owner::ModulesFile},
      {"the earlier file, the movie's number reused by it", file(20, 4, 100), movie, file(20, 4, 100), false,
       Owner::Earlier},
      {"another program's file", earlier, movie, file(30, 900, 300), false, Owner::Other},
      {"a file where the module's was never found", earlier, std::nullopt, file(30, 900, 300), false, Owner::Other},
      {"one number: the movie", same_earlier, same_movie, same_movie, false, Owner::ModulesFile},
      {"one number: the earlier file", same_earlier, same_movie, same_earlier, false, Owner::Earlier},
      {"one number: another program's", std::nullopt, same_movie, same_other, false, Owner::Other},
      {"one number, one state: other frames", same_earlier, same_earlier, same_earlier, true, Owner::Earlier},
      {"one number, one state, the same frames", same_earlier, same_earlier, same_earlier, false, Owner::Untold},
  };
  for (const auto& c : cases) {
    bool asked = false;
    EXPECT_EQ(owner_of(c.before, c.own, c.now, [&] {
                asked = true;
                return c.frames_differ;
              }),
              c.owner)
        << c.what;
    // The frames are read only where nothing else tells.
    EXPECT_EQ(asked, c.owner == Owner::Untold || c.frames_differ) << c.what;
  }
}

}  // namespace
}  // namespace velmo_render
