// Whole runs of velmo-render in the test's own process, as its command line would start them:
// the exit status, and what they printed on stdout and stderr.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/velmo_render_args.h"
#include "host/velmo_render_run.h"

namespace velmo_render {
namespace {

// Whole runs of the host against the module built over a recording movie encoder (every call
// of the sequence, the window played, frames and sound handed over, the exit status), or where a
// movie must be written, against the real module.
int run(std::vector<const char*> words, const char* module = VELMO_RECORDING_MODULE) {
  words.insert(words.begin(), "velmo-render");
  RenderArgs args;
  std::string error;
  if (!parse_render_args(static_cast<int>(words.size()), words.data(), &args, &error)) {
    ADD_FAILURE() << error;
    return -1;
  }
  return run_render(args, module);
}

// What a run printed, on stdout and on stderr, and its status.
struct Printed {
  int status = -1;
  std::string out, err;
};

std::string text_of_temp_file(FILE* f) {
  std::string text;
  std::rewind(f);
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

Printed run_printing(std::vector<const char*> words, const char* module = VELMO_RECORDING_MODULE) {
  Printed p;
  std::fflush(stdout);
  std::fflush(stderr);
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return p;
  }
  const int saved_out = dup(1), saved_err = dup(2);
  dup2(fileno(out), 1);
  dup2(fileno(err), 2);
  p.status = run(words, module);
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  p.out = text_of_temp_file(out);
  p.err = text_of_temp_file(err);
  return p;
}

}  // namespace
}  // namespace velmo_render
