#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Quiet and quick when everything is already there; works as root or through sudo.
set -euo pipefail

PACKAGES=(
  cmake ninja-build pkg-config g++ make
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  flex bison
  libcurl4-openssl-dev libxml2-dev libxslt1-dev libsqlite3-dev zlib1g-dev
  libpng-dev libjpeg-dev libgif-dev
  libosp-dev opensp w3c-sgml-lib libgumbo-dev
  libavformat-dev
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev qt6-svg-dev libfontconfig-dev
  libidn2-dev libssl-dev openssl
  fonts-dejavu-core fonts-liberation2
  cron sqlite3 python3-pyftpdlib
  poppler-utils
  chromium
)

# One query for all of them: a run with everything in place takes a fraction of a second.
installed=" $( (dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${PACKAGES[@]}" 2>/dev/null || true) |
  awk '$2 == "ii" { printf "%s ", $1 }') "
missing=()
for p in "${PACKAGES[@]}"; do
  case "$installed" in
    *" $p "*) ;;
    *) missing+=("$p") ;;
  esac
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  SUDO=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
