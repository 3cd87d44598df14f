#pragma once
// The program of Machine.cfg's "upload program" setting, run once for each
// upload the transfer log pass credited, after the credits are written back
// (so it never holds them up or undoes them), for a host that learns of
// uploads only when a file is added to its own file base. It runs without a
// shell: the setting's words, then the upload's Linux path, as its
// arguments; the rest in its environment:
//
//   CORVANE_FILE         the upload's Linux path (also the last argument)
//   CORVANE_DOS_FILE     its DOS path, as the transfer log gave it
//   CORVANE_SIZE         its size in bytes
//   CORVANE_DESCRIPTION  the caller's description (UTF-8)
//   CORVANE_SYSOP_ONLY   1 for an upload for the sysop only, else 0
//   CORVANE_CALLER       the caller's name from the drop file (UTF-8)
//   CORVANE_USER_NUMBER  the host's user number, empty where the drop file has none
//   CORVANE_NODE         the node (start) directory
//
// in the start directory, stdin /dev/null, for at most "upload timeout"
// seconds (30 by default; then SIGHUP to its process group, SIGKILL 3 seconds
// later). Its exit status and output go into the event log.
#include "transfer/Verify.h"
#include "transfer/XferLogRecord.h"

// A credited upload, for the program to be told of once the credits are
// written back.
void NoteCreditedUpload(const XferLogRecord& record, const TransferFileInfo& info);

// Runs the program for each upload noted since the last call, in order.
void RunUploadPrograms();
