// Writes the inputs of the benchmarks:
//   corvane_bench_fixture listing FILE BYTES
//     a file list of 80-column entries (CR LF) of about BYTES bytes;
//   corvane_bench_fixture uploads DIR COUNT LOG DOSDIR
//     COUNT small files U0000001.ZIP ... in DIR and a transfer log LOG with
//     one completed upload record for each, named DOSDIR\U0000001.ZIP, each
//     with a description.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Offsets in a record: 'R' at 8, the path in 9 to 87, a blank at 88, the description from 89,
// blanks elsewhere.
constexpr std::size_t kRecordSize = 236;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "bench_fixture: %s\n", why.c_str());
  std::exit(2);
}

// Writes whole entries until at least the requested bytes are out, so the size is rounded up to a
// multiple of 80: asking for 100 gives 160. Zero or less leaves an empty file.
void Listing(const char* path, long long bytes) {
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) Fail(std::string("cannot write ") + path);
  char line[128];
  long long written = 0;
  for (long n = 1; written < bytes; ++n) {
    // The fixed widths add up to 78 columns plus CR LF, 80 bytes. Entry 1 is F0000001.ZIP with
    // size 7919 and date 02-02-01; names repeat after ten million entries.
    int length =
        std::snprintf(line, sizeof line, "F%07ld.ZIP   %7ld  %02ld-%02ld-%02ld  %-44.44s\r\n",
                      n % 10000000, (n * 7919) % 9999999, n % 12 + 1, n % 28 + 1, n % 100,
                      n % 3 == 0 ? "A shareware game of strategy and skill, v2.1"
                                 : "Utility to sort and merge text files quickly");
    if (std::fwrite(line, 1, static_cast<std::size_t>(length), out) !=
        static_cast<std::size_t>(length)) {
      Fail(std::string("cannot write ") + path);
    }
    written += length;
  }
  if (std::fclose(out) != 0) Fail(std::string("cannot write ") + path);
}

// Creates each file and its log record in the same pass, so both carry the same name. The
// directory must already exist.
void Uploads(const std::string& dir, long count, const char* logPath, const std::string& dosDir) {
  FILE* log = std::fopen(logPath, "wb");
  if (log == nullptr) Fail(std::string("cannot write ") + logPath);
  for (long i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "U%07ld.ZIP", i);
    FILE* file = std::fopen((dir + "/" + name).c_str(), "wb");
    if (file == nullptr) Fail("cannot write " + dir + "/" + name);
    // Zero padding sets the file's length, from 100 to 999 bytes: file 1 has 101, file 900 has
    // 100.
    std::fprintf(file, "%0*ld", static_cast<int>(100 + i % 900), i);
    std::fclose(file);

    char record[kRecordSize];
    std::memset(record, ' ', sizeof record);
    record[8] = 'R';
    // The NUL fill ends the path for readers that treat it as a C string, as bench/LogLoop.c does
    // with strrchr.
    std::memset(record + 9, 0, 79);
    const std::string dosPath = dosDir + "\\" + name;
    std::memcpy(record + 9, dosPath.data(), std::min<std::size_t>(dosPath.size(), 79));
    record[88] = ' ';
    const std::string description = "Upload number " + std::to_string(i) + " of the benchmark";
    // No NUL follows the description; the blanks from the first memset pad it to the record's end.
    std::memcpy(record + 89, description.data(), description.size());
    if (std::fwrite(record, 1, sizeof record, log) != sizeof record)
      Fail(std::string("cannot write ") + logPath);
  }
  if (std::fclose(log) != 0) Fail(std::string("cannot write ") + logPath);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "listing" && argc == 4) {
    Listing(argv[2], std::atoll(argv[3]));
  } else if (what == "uploads" && argc == 6) {
    Uploads(argv[2], std::atol(argv[3]), argv[4], argv[5]);
  } else {
    Fail("usage: corvane_bench_fixture listing FILE BYTES | uploads DIR COUNT LOG DOSDIR");
  }
  return 0;
}
