#pragma once
// DOS file services over the drive table of Machine.cfg. Paths are DOS paths
// ("C:\SF\DOORS", "..\FILES", "/" also accepted as a separator); a name that
// does not exist as written is matched case-insensitively; trailing blanks
// of a name part are ignored, as DOS ignores them. Every call returns 0 or
// a DOS error number.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidFormat = 11,
  kDosInvalidDrive = 15,
  kDosNoMoreFiles = 18,
  kDosReadFault = 100,
  kDosWriteFault = 101,
  kDosFileNotOpen = 103,
  kDosInvalidNumericFormat = 106,
  // Faults of the machine, not of a file: a volume that does not answer
  // (after the door waited for it) is a drive that is not ready; an
  // input/output error of a disk is a hardware failure.
  kDosDriveNotReady = 152,
  kDosHardwareFailure = 162,
};

// The last fault of the machine a file service met, for the sysop: its DOS
// meaning, the host's cause and the folder ("Drive not ready: transport
// endpoint is not connected (/srv/bbs/UPLOADS)"); empty when there was none.
std::string DosFaultText();

struct MachineConfig;
// Sets up the drive table (and the current drive C, its directory the start
// directory when it lies on drive C; a start directory on another drive only
// makes that drive current; one on no drive is an error). Called by
// PlatformStart.
bool DosFilesInit(const MachineConfig& config, std::string* error);
// Reads Machine.cfg of the current directory and sets up the drive table as
// start-up does, and nothing else of the machine (no console, no line): for
// a question about paths asked from a shell. False with the reason in *error.
bool DosFilesStartHere(std::string* error);

// The DOS path of a host directory ("C:\\HOSTS\\NODE1"): on drive C when C
// holds it, else on the drive with the deepest root that does. False when
// it is on no drive or is not there.
bool DosPathOfHostDir(const std::string& hostDir, std::string* dosPath);

int DosChangeDir(std::string_view path);  // a leading drive letter changes the drive too
// While on, a directory a path walk has found is taken as there for the
// walks after it, without another look; turning it off forgets them all.
// For one short piece of work that names the same directories again and
// again (crediting one upload): every file it then opens or creates in such
// a directory is looked up by the open itself, and a directory gone by then
// is a path-not-found error from that open.
void DosRememberDirectories(bool on);
int DosChangeDrive(char letter);
char DosCurrentDrive();
// The current drive and directory as a DOS path ("C:\SF\NODE1", "C:\"),
// cut to max characters; false when it is longer.
bool DosCurrentDirectory(char* out, std::size_t max, std::size_t* length);

// Appends one line or block to a file in a single write on an append-mode
// descriptor, holding an fcntl lock for that write, so that several doors
// appending to one file never tear each other's lines. A file that does not
// exist is created (its directory must exist: kDosPathNotFound). The Ctrl-Z
// bytes that end a file are written over; one with any other byte after it
// is data and stays. A write that fails or comes out short is taken back
// whole (kDosWriteFault).
int DosAppend(std::string_view path, std::string_view bytes);

// A text file read with the DOS rules: a line ends at CR LF, CR or a lone
// LF; a byte 26 ends the file. Reads through a fixed buffer: never the
// whole file at once.
class DosTextReader {
 public:
  DosTextReader() = default;
  ~DosTextReader();
  DosTextReader(const DosTextReader&) = delete;
  DosTextReader& operator=(const DosTextReader&) = delete;

  int Open(std::string_view path);
  // Takes the next line up to max characters into out (the rest of a longer
  // line and its line end are skipped); *length gets the count. At the end
  // of the file the line is empty.
  int ReadLine(char* out, std::size_t max, std::size_t* length);
  // Takes up to n characters of the current line (stops before a line end).
  int ReadChars(char* out, std::size_t n, std::size_t* length);
  // Skips every character of code 32 or less (line ends included), then
  // reads an optionally signed decimal number that ends at the first
  // character of code 32 or less. At the end of the data the number is 0.
  // Anything else: kDosInvalidNumericFormat.
  int ReadInteger(int32_t* value);
  // Skips the rest of the current line and its line end.
  int SkipLine();
  // Skips everything up to the end of the data (the end of the file or a
  // Ctrl-Z). It is all read, block by block, so a read that fails on the
  // way fails here as it would line by line; only no line is taken apart.
  int SkipRest();
  // Takes up to n bytes as they are in the file, line ends included, up to
  // a Ctrl-Z or the end of the file.
  int ReadRaw(char* out, std::size_t n, std::size_t* length);
  // Takes up to n bytes of the current line as they are in the file, its
  // line end included; *done tells that the line end (or the end of the
  // data) has been taken, else the next call goes on with the line.
  int ReadRawLine(char* out, std::size_t n, std::size_t* length, bool* done);
  // The line end the last ReadLine took: "\r\n", "\r", "\n", or "" for a
  // line that the end of the data ended.
  std::string_view LastLineEnd() const;
  // Where in the file the next byte is read from.
  uint64_t Offset() const { return bufferStart_ + pos_; }
  // Reads on from that place in the file (an Offset given earlier).
  int Seek(uint64_t offset);
  bool Eof();                                    // no more data (end of file or Ctrl-Z)
  bool EndedAtMark() const { return endMark_; }  // the data ended at a Ctrl-Z
  // The error of a read that ended the data early, so that Eof was true for
  // a file cut short (0 when the data ended at its end or at a Ctrl-Z, or
  // when nothing is open). Close returns it too.
  int Failure() const { return fd_ >= 0 ? error_ : 0; }
  // Copies the whole file into memory (a file of the machine's own, on no
  // volume) and reads on from that copy, from its start: whatever then
  // happens to the file (rewritten or truncated in place, deleted) leaves
  // what is read from it as it was. A file longer than limit bytes, or one
  // the machine has no memory for, is read on from itself, from its start
  // (*kept false); Changed then tells whether it still is as it was.
  int Keep(uint64_t limit, bool* kept);
  // True when a file read on from itself after Keep has another size or
  // modification time than it had there; never for a copy.
  bool Changed();
  int Close();

 private:
  int Peek();     // the next byte, or -1 at the end of the data
  bool Refill();  // reads the next block; false at the end of the file or on an error
  // How many of the buffered bytes from pos_ (at most limit) come before a
  // CR, an LF or a Ctrl-Z.
  std::size_t PlainRun(std::size_t limit);
  int fd_ = -1;
  int error_ = 0;
  bool ended_ = false;
  bool endMark_ = false;
  std::size_t pos_ = 0, end_ = 0;
  std::size_t nextStop_ = 0;  // the next CR, LF or Ctrl-Z at or after pos_ once found
  std::string hostPath_;      // for the wait for a volume that stops answering
  uint64_t bufferStart_ = 0;  // the file offset of buf_[0]
  uint8_t lastLineEnd_ = 0;   // 0 none, 1 CR LF, 2 CR, 3 LF
  bool kept_ = false;         // fd_ is the copy Keep made
  bool watched_ = false;      // Keep left fd_ the file: keptSize_ and keptTime_ are what it was
  int64_t keptSize_ = 0;
  int64_t keptTime_ = 0;  // its modification time in nanoseconds
  char buf_[32768];
};

// A file created replacing the old one: written beside it and renamed over
// it on Close, so a failure or a kill half-way never leaves a truncated file.
// The replacement keeps the old file's mode (and owner where it may); a
// read-only file is not replaced (kDosAccessDenied); a linked file is
// replaced where the link points. What is written is compared with the old
// file as it goes (a block at a time): when the two are the same byte for
// byte, Close leaves the old file as it is and writes nothing.
class DosTextWriter {
 public:
  DosTextWriter() = default;
  ~DosTextWriter();  // an unclosed writer is abandoned: the old file stays
  DosTextWriter(const DosTextWriter&) = delete;
  DosTextWriter& operator=(const DosTextWriter&) = delete;

  int Create(std::string_view path);
  int Write(std::string_view bytes);
  int WriteLine(std::string_view line);  // the line and CR LF
  // kBeforeRename puts a replacement on the disk before its rename, so
  // that a crash leaves the old file or the whole new one. kDeferred
  // renames at once and leaves the flush to DosSyncDeferred: for a file the
  // door writes afresh on every run and that only a program it starts reads,
  // whose flush would otherwise keep the caller waiting for the welcome.
  enum class Durability : uint8_t { kBeforeRename, kDeferred };
  int Close(Durability durability = Durability::kBeforeRename);

 private:
  int Flush();
  int BeginReplacement();
  bool OldFileGoesOn(const char* bytes, std::size_t n);
  bool OldFileEndsHere();
  // The temporary file removed, if one was begun.
  void DiscardReplacement();
  void Abandon();
  // The writers whose temporary file exists, for DosDropReplacements.
  void Track(bool on);
  DosTextWriter* nextTracked_ = nullptr;
  bool tracked_ = false;
  friend void DosDropReplacements();
  bool open_ = false;
  int fd_ = -1;     // the replacement, once begun
  int oldFd_ = -1;  // the old file while everything written so far matches it
  bool hadOld_ = false;
  uint32_t oldMode_ = 0, oldUid_ = 0, oldGid_ = 0;  // what the replacement takes over
  uint64_t matched_ = 0;  // bytes written so far, all found the same in the old file
  int error_ = 0;
  std::size_t used_ = 0;
  char tempPath_[4096] = {};
  char finalPath_[4096] = {};
  char buf_[4096];
};

// Puts on the disk the file a Close with Durability::kDeferred replaced, if
// one is waiting; its DOS error, or 0. Called before starting a program.
int DosSyncDeferred();

// Removes the temporary file of every replacement still being written: the
// process ends now (a run-time error between the start of a replacement and
// its rename), and the old file stays as it was. Called by PlatformExit.
void DosDropReplacements();

// Removes, in a directory, the temporary files that a door killed while
// replacing one of the named files left behind (".NAME.XXXXXX" beside
// NAME, any case). Only for a directory no other door is using.
void DosRemoveLeftReplacements(std::string_view dir, std::initializer_list<std::string_view> names);

// Binary reading by fixed-size records.
class DosFileReader {
 public:
  DosFileReader() = default;
  ~DosFileReader();
  DosFileReader(const DosFileReader&) = delete;
  DosFileReader& operator=(const DosFileReader&) = delete;

  int Open(std::string_view path);
  int Size(uint32_t* size);
  int Read(void* out, std::size_t n, std::size_t* got);
  int Close();

 private:
  int fd_ = -1;
  std::string hostPath_;
};

// Directory search: the first match of a path (DOS wildcards allowed, "*"
// and "?" within the name and within the extension), any attributes; the
// first in name order when several match; kDosNoMoreFiles when none does.
// A host name longer than 12 characters is given cut to 12.
struct DosFindResult {
  char name[13] = {};  // 8.3 name as found on disk
  uint32_t size = 0;
  uint32_t packedTime = 0;  // DOS packed date (high 16 bits) and time (low 16 bits)
  uint8_t attributes = 0;
};
int DosFindFirst(std::string_view path, DosFindResult* result);
// The files (no directories) a pattern matches, the first max of them in
// name order; kDosNoMoreFiles when none does. Ask for one more than needed
// to learn that there are more. A host name longer than 12 characters has
// no DOS name and is not found.
int DosFindFiles(std::string_view path, std::size_t max, std::vector<DosFindResult>* results);

// The host path a DOS path stands for (for the platform's own use: running a
// program, a test looking at the files).
int DosHostPath(std::string_view path, std::string* hostPath);
// The same for a file or directory that is there: kDosFileNotFound when the
// host cannot find what the path leads to (a link that points nowhere).
int DosExistingHostPath(std::string_view path, std::string* hostPath);

// The host path a DOS path names, whether it is there or not: the drive and
// the directories that exist as they are on disk, the rest as written; empty
// for a path on no drive. For messages that name a missing folder.
std::string DosHostPathNamed(std::string_view path);

// Runs a program of the current directory with a DOS command tail and waits
// for it (see Exec in the platform). Returns 0 or the DOS error of a failed
// start. The program (its whole process group) is ended when the call
// goes, when the machine is asked to hang up, and after limitSeconds when
// that is not 0.
int DosExec(std::string_view program, std::string_view commandTail, uint32_t limitSeconds = 0);
