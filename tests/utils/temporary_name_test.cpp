// The movie's temporary name, as the writer makes it and the host recognises it: both forms, the
// output's name cut to fit, and names of the user's that only look like one.
#include "utils/temporary_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TemporaryName, WhatIsMadeIsRecognisedAsTheOutputsOnly) {
  const struct {
    std::string output;
    size_t most;  // bytes the temporary name may take
    const char* kept;
    bool short_form;
  } cases[] = {
      {"out.mov", 255, "out.mov", false},
      {"out.mov", 14, "ou", true},                  // a folder of 14-byte names
      {"out.mov", 19, "out.mov", true},             // the long form would keep nothing
      {"out.mov", 12, "", true},                    // no byte of the name left in either form
      {"\xc3\xa9t\xc3\xa9.mov", 23, "\xc3\xa9t", false},  // cut before the character it would split
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output + " in " + std::to_string(c.most));
    bool short_form = false;
    const std::string kept = temporary_name::kept_part(c.output, c.most, &short_form);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(short_form, c.short_form);
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::string made = temporary_name::make(kept, short_form, attempt);
      EXPECT_LE(made.size(), c.most);
      EXPECT_TRUE(temporary_name::is_of(made, c.output)) << made;
      // An empty share is any output's.
      EXPECT_EQ(temporary_name::is_of(made, "other.mov"), kept.empty()) << made;
    }
  }
  EXPECT_EQ(temporary_name::pattern("out.mov", false), "out.mov.velmo-XXXXXXXX.tmp");
  EXPECT_EQ(temporary_name::pattern("ou", true), "ou.vXXXXXX.tmp");
}

TEST(TemporaryName, NamesThatOnlyLookTemporaryAreNotTheOutputs) {
  const struct {
    const char* entry;
    const char* output;
  } cases[] = {
      {"notes.vabcdef.tmp", "out.mov"},          // another name in the short form
      {"take1.vframes.tmp", "out.mov"},          // a dump's name
      {"out.mov.velmo-abcdefgh.tmp", "out.mo"},  // a longer name than the output's
      {"out.mov.velmo-ABCDEFGH.tmp", "out.mov"}, // characters the writer never uses
      {"out.mov.velmo-abcdefg.tmp", "out.mov"},  // one too few
      {"out.mov.vabcdef.tmpx", "out.mov"},
      {"\xc3.vabcdef.tmp", "\xc3\xa9.mov"},      // a share that splits a character
      {".velmo-abcdefgh.tmp", "out.mov"},        // the long form keeps some of the name
  };
  for (const auto& c : cases) EXPECT_FALSE(temporary_name::is_of(c.entry, c.output)) << c.entry;
  EXPECT_TRUE(temporary_name::is_of("out.mov.vabcdef.tmp", "out.mov"));
  EXPECT_TRUE(temporary_name::is_of("out.velmo-abcdefgh.tmp", "out.mov"));
  EXPECT_TRUE(temporary_name::is_of(".vabcdef.tmp", "out.mov"));
}

}  // namespace
