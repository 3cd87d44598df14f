#pragma once
// Inside the platform: DOS paths resolved through the drive table to host
// paths, from the current drive and the current directory of each drive.
#include <string>
#include <string_view>

// Resolves a DOS path naming a file (or a directory entry). The directories
// on the way must exist (kDosPathNotFound otherwise). The last part is
// matched ignoring case when it does not exist as written; *exists tells
// whether it is there, and when it is not, *hostPath ends in the name as
// written (trailing blanks dropped), ready to be created.
int ResolveDosPath(std::string_view path, std::string* hostPath, bool* exists);

// Resolves the directories of a DOS path and gives the host directory and
// the path's last part (trailing blanks dropped, possibly a wildcard).
int ResolveDosParent(std::string_view path, std::string* hostDir, std::string* lastPart);

// The name of an entry of a host directory as it is on disk: as written when
// it exists so, else the first entry that equals it ignoring case; empty
// when there is none.
std::string FindHostEntry(const std::string& hostDir, const std::string& name);

// The host path of an entry of a host directory ("" stands for "/").
std::string HostJoin(const std::string& hostDir, const std::string& name);
