#pragma once
// Running lrzsz's sz and rz for the door's ZMODEM transfers, with the line
// lent as for any program the door runs (see DosExec): the files to send
// named by their DOS paths, and what arrives placed in the upload directory
// under DOS names, each file's fate told back.
#include <cstdint>
#include <string>
#include <vector>

// A download: its DOS path, the name the caller's side receives it under,
// and, after the run, whether it went through.
struct ZmodemSendFile {
  std::string dosPath;
  std::string name;
  bool sent = false;
};

// Sends the files with sz in one batch (sz -u: sz unlinks a private link to
// each file once the receiver has it whole, so a link still there afterwards
// is a file that did not get through). Returns 0 once sz ran, else the DOS
// error of a failed start; *note is what the sysop should hear (a file not
// found, sz not started), empty when nothing.
int DosZmodemSend(std::vector<ZmodemSendFile>* files, uint32_t limitSeconds, std::string* note);

// An upload placed in the upload directory: its DOS name there, the name
// the caller gave it (control characters shown as '?') and its size.
struct ZmodemReceived {
  std::string dosName;
  std::string callerName;
  uint32_t size = 0;
};

// Receives with rz into a private folder inside the upload directory (DOS
// path uploadDir), then places each whole arrival there under an 8.3 DOS
// name with link(), which never replaces a name; the folder is removed.
// What was refused or discarded is told in *notes, one line each. Returns
// 0 once rz ran, else the DOS error of the upload directory or of a failed
// start.
int DosZmodemReceive(const std::string& uploadDir, uint32_t limitSeconds,
                     std::vector<ZmodemReceived>* placed, std::vector<std::string>* notes);

// The 8.3 name an arrival called name gets, before a taken name is avoided:
// capitals, digits, '_' and '-', no leading dot or dash, "UPLOAD" when
// nothing is left of the name part. n > 0 gives the n-th other name,
// NAME~N.EXT with the name part cut to make room.
std::string ZmodemDosName(const std::string& name, int n = 0);

// Where a ZMODEM program setting leads (a name without a slash looked up on
// PATH) and whether it runs: "PROGRAM --version" must end with 0 within a
// few seconds. False with the reason in *why.
bool ZmodemProgramRuns(const std::string& program, std::string* found, std::string* why);
