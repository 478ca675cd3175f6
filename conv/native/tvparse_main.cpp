// tvparse: the conversion library's converters as a Linux command.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "classify.h"
#include "native_seam.h"
#include "posix_frame.h"
#include "qif.h"
#include "result.h"

namespace {

// Goes to standard output with exit code 0 for --help, and to standard error with exit code 1 when
// the arguments fit no form.
const char kUsage[] =
    "usage: tvparse ofx|qif INPUT OUTPUT\n"
    "\n"
    "Converts one bank statement to XML: OFX 1.x to XML in the statement's own\n"
    "encoding, QIF to a small XML vocabulary. INPUT or OUTPUT may be - for\n"
    "standard input or output. The input is read whole before the output is\n"
    "created, so both may name the same file.\n"
    "\n"
    "Output is buffered and flushed on every path: after a failure the output\n"
    "holds everything converted up to the failure.\n"
    "\n"
    "Prints one line on standard error naming the result (the result codes of\n"
    "tvparse.dll); exits with 0 on success and 1 on any failure.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

// The two ReadWhole codes are negative, so they cannot collide with errno values, which are
// positive; they are picked out before strerror sees them.
const char* ErrorText(int error) {
  if (error == tv::posix::kChangedWhileRead) return "the file changed while it was read";
  if (error == tv::posix::kShortRead) return "it delivered fewer bytes than its size";
  return std::strerror(error);
}

// Returns 1 so that main can report and exit in one statement; what is the verb after "cannot", as
// in "cannot read 'a.ofx'".
int Fail(const char* what, const char* path, int error) {
  std::fprintf(stderr, "tvparse: cannot %s '%s': %s\n", what, path, ErrorText(error));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("tvparse %s\n", TV_VERSION);
    return 0;
  }
  const bool ofx = argc == 4 && std::strcmp(argv[1], "ofx") == 0;
  const bool qif = argc == 4 && std::strcmp(argv[1], "qif") == 0;
  if (!ofx && !qif) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  const char* inputPath = argv[2];
  const char* outputPath = argv[3];
  // a reader that goes away is a failed write, not a signal
  signal(SIGPIPE, SIG_IGN);

  tv::posix::Block input;
  if (const int error = tv::posix::ReadWhole(inputPath, &input)) return Fail("read", inputPath, error);

  const bool toStdout = std::strcmp(outputPath, "-") == 0;
  // O_TRUNC empties an existing file here, so the input must already be in memory; a failed read
  // has returned above and leaves the old output untouched.
  tv::posix::Descriptor output(
      toStdout ? STDOUT_FILENO : ::open(outputPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), !toStdout);
  if (output.get() < 0) return Fail("create", outputPath, errno);

  // Holds up to 65536 bytes and has no destructor that flushes, so Flush has to run before the
  // descriptor is closed.
  tv::posix::BufferedSink sink(output.get());
  tv::MallocHeap heap;
  const std::int32_t hr = ofx ? tv::ConvertOfx(input.data(), input.size(), sink, heap)
                              : tv::ConvertQif(input.data(), input.size(), sink);
  // what was converted before a failure still goes out
  sink.Flush();
  const int closeError = output.Close();
  // A write error is reported ahead of hr, because its errno names the cause.
  if (sink.Failed()) return Fail("write", outputPath, static_cast<int>(sink.Error()));
  if (closeError != 0) return Fail("write", outputPath, closeError);
  const tv::ResultText* text = tv::FindResultText(hr);
  std::fprintf(stderr, "tvparse: 0x%08X %s: %s\n", static_cast<unsigned>(hr), text ? text->name : "unknown",
               text ? text->words : "unknown result");
  // hr is not returned itself: an exit status keeps only the low eight bits, so 0x80040200 would
  // come out as 0, a success.
  return hr == 0 ? 0 : 1;
}
