#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tallymere
# need; only the missing ones are installed.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libboost-math-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  qt6-base-dev libgl-dev qt6-translations-l10n libqt6svg6
  fonts-wqy-zenhei xvfb xauth
  openbox imagemagick xdotool xclip
  poppler-utils
  help2man librsvg2-bin desktop-file-utils appstream file
  libxlsxwriter-dev libminizip-dev libexpat1-dev python3-openpyxl
  clickhouse-server clickhouse-client
  clang libclang-rt-14-dev clang-format
  libhts-dev python3-distributed
  r-base-core r-cran-data.table  # the peer of the CLI input benchmark only
  python3-numpy  # tools/exact_p/two_row_halves.py only
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
