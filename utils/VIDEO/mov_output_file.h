// Where a movie is written until it is complete: a new file under a temporary name in the
// output's folder, which takes the output's name only once the movie is closed, so that a render
// that fails never costs the file it would replace. The movie is flushed to the disk before it
// takes that name, and the folder after, so that a power loss soon after the end finds either the
// earlier file or the whole movie under the name.
//
// From open() on the folder is held open, and the temporary file is made, renamed and removed
// relative to it rather than by path: a render lasts long enough for its folder to be moved or
// renamed meanwhile, and the movie must still take its name in that folder, wherever it went
// (never in a new folder that took the old path), and an unfinished one must leave nothing there.
// A folder removed meanwhile makes commit() fail. Where the system opens a folder only to read it
// (neither O_PATH nor O_SEARCH) and this user may not read it (a drop folder, drwx-wx-wx), the
// file is made, renamed and removed by path instead, and a folder moved meanwhile is not followed.
#pragma once
#include <cstdio>
#include <string>

#include "utils/own_name.h"

class MovOutputFile {
 public:
  MovOutputFile() = default;
  // Removes the temporary file unless it took the output's name, from the folder held since
  // open() wherever it is now; a name that no longer leads to that file (another program put a
  // file of its own there) is left as it is.
  ~MovOutputFile();
  MovOutputFile(const MovOutputFile&) = delete;
  MovOutputFile& operator=(const MovOutputFile&) = delete;

  // Opens a stream ("wb") for the movie of `path`. Where the path is a regular file, leads to one
  // through symbolic links, or names nothing yet (itself or at the end of its links), the stream
  // writes a new file beside the file reached (with the permissions of the file it will replace).
  // A device that can seek is opened in place as it is; what cannot hold a movie (a FIFO, a
  // socket, a device that cannot seek) and a replace that could not succeed at the end (the
  // folder refuses new files, a sticky folder keeps the file from this user, the name is longer
  // than its folder takes, the folder's names or its path leave no room for a temporary name) are
  // refused here, never blocking, and a FIFO or a socket without being opened; so is a folder that
  // cannot be opened (missing, not a folder, not reachable by this user). The temporary name
  // is "NAME.velmo-XXXXXXXX.tmp", NAME shortened to fit at a character boundary, or where that
  // keeps nothing of NAME (a folder of 14-byte names, a folder path near the system's limit)
  // "NAME.vXXXXXX.tmp", at least 12 bytes. Throws std::runtime_error "Can't open NULL file";
  // "Can't open file : ", the path, ". Error : ", errno, ". " and the system's text where that
  // text says why; else the same with the reason in words, and ": ", before the path.
  FILE* open(const char* path);
  // Flushes the movie to the disk (fsync; on macOS F_FULLFSYNC) unless the stream lost a write,
  // then closes the stream open() gave, as fclose does (its result, which a failed flush to the
  // disk leaves as it is: commit() says that one). The stream's descriptor is the one the writer
  // holds open on the movie (a file system whose every close waits for a flush makes each one
  // held cost that wait); the file is also held from its making until commit() or the end by a
  // descriptor that does not open it (O_PATH), where the system has one, else from here.
  int close(FILE* file);
  // Gives the temporary file the output's name, in the folder held since open(), removes the
  // temporary name where it still leads to the movie (another program linked the output to it),
  // and flushes the folder to the disk; the stream must be closed by close(). A file system that
  // offers no flush (EINVAL, EROFS, ENOTSUP) is no failure, and a folder this user may not read
  // is not flushed. Throws std::runtime_error where the movie's flush at close() failed, before
  // anything is renamed (for a path opened in place too, for which there is nothing else to do):
  // "Can't flush ", written_path(), ". Error : ", errno, ". " and the system's text. Where the
  // rename fails (the folder was removed, the name became a folder...): "Can't rename ", the
  // temporary path, " to ", the output, ". Error : ", errno, ". " and the system's text; where the
  // temporary name leads to a file other than the movie (another program moved the movie aside
  // and put a file of its own there), that name and the output are left as they are, and the
  // text after the two paths says so instead. Where the folder's flush after the rename fails,
  // the movie keeps the output's name: "Can't flush the folder: the movie took its name, but a
  // crash may still undo that: ", the output, ". Error : ", errno, ". " and the system's text.
  void commit();

  // The file the stream writes (the temporary one, or the path itself when opened in place), as
  // its path was spelled at open(): where the folder has moved since, the name of where it was.
  const std::string& written_path() const { return written_; }

 private:
  std::string written_;
  std::string output_;       // empty when the path is written in place, or once committed
  // The output's folder, from open() until committed or gone; AT_FDCWD where it is named by path,
  // the two names below being paths then.
  int folder_fd_ = -1;
  // The same folder opened for reading, which its flush needs; -1 where this user may not read it.
  int folder_flush_fd_ = -1;
  // The error of the movie's flush to the disk at close(), 0 for none.
  int flush_error_ = 0;
  // The temporary file: its identity, which its name is checked against before it is removed or
  // renamed, and the descriptor that holds it (-1 for none yet).
  own_name::Identity own_;
  int own_fd_ = -1;
  std::string temp_name_;    // the temporary file's name in that folder
  std::string output_name_;  // the output's name in that folder
};
