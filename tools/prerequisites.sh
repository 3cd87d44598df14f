#!/usr/bin/env bash
# Installs the Debian packages of tools/prerequisites that the named groups
# need and this machine lacks; prints nothing when it lacks none.
#
#   bash tools/prerequisites.sh GROUP...     build, test, tools, ci
#
# As root, or where `sudo -n` works, the missing packages are installed with
# apt-get (one line says which and why). Otherwise, or with NO_INSTALL=1, it
# prints the command that installs them and fails when the build or the
# tests cannot run without them; with NO_INSTALL=1, packages of the tools
# group are left out with one line saying which tests skip.
set -euo pipefail
list="$(dirname "$0")/prerequisites"

[ $# -gt 0 ] || { echo "usage: tools/prerequisites.sh GROUP... (build, test, tools, ci)" >&2; exit 2; }

present() {
  case $1 in
    cmd:*) command -v "${1#cmd:}" >/dev/null 2>&1 ;;
    file:*) [ -e "${1#file:}" ] ;;
    python:*) [ -x /usr/bin/python3 ] && /usr/bin/python3 -c "import ${1#python:}" >/dev/null 2>&1 ;;
    *) echo "tools/prerequisites: unknown check \"$1\"" >&2; exit 2 ;;
  esac
}

wanted=" $* "
missing=()   # every package the groups need that is not here
needed=()    # those without which the build or the tests cannot run
while read -r package group check _; do
  [ -n "$package" ] && [ "${package:0:1}" != "#" ] || continue
  case $group in
    build | test | tools | ci) ;;
    *) echo "tools/prerequisites: $package has the unknown group \"$group\"" >&2; exit 2 ;;
  esac
  [[ $wanted == *" $group "* ]] || continue
  present "$check" && continue
  missing+=("$package")
  [ "$group" = tools ] || needed+=("$package")
done <"$list"
[ ${#missing[@]} -gt 0 ] || exit 0

command="apt-get update && apt-get install -y ${missing[*]}"
if [ -n "${NO_INSTALL:-}" ]; then
  if [ ${#needed[@]} -gt 0 ]; then
    echo "This machine lacks ${needed[*]} (see tools/prerequisites)." >&2
    echo "Nothing is installed (NO_INSTALL is set). As root:" >&2
    echo "  $command" >&2
    exit 1
  fi
  echo "Not installed (NO_INSTALL is set): ${missing[*]}; the tests that use them are skipped." >&2
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo=(sudo -n)
else
  echo "This machine lacks ${missing[*]} (see tools/prerequisites)." >&2
  echo "Installing them needs root. As root:" >&2
  echo "  $command" >&2
  if [ ${#needed[@]} -eq 0 ]; then
    echo "or, to test with what is here (a test whose tool is missing is skipped):" >&2
    echo "  make test NO_INSTALL=1" >&2
  fi
  exit 1
fi

echo "Installing the Debian packages this machine lacks for ${*}: ${missing[*]} (see tools/prerequisites)"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}"
# The cluster test starts its own glusterd inside a namespace; one the
# package may have started on the machine itself is not wanted.
if [[ " ${missing[*]} " == *" glusterfs-server "* ]] && command -v systemctl >/dev/null 2>&1; then
  "${sudo[@]}" systemctl disable --now glusterd >/dev/null 2>&1 || true
fi
