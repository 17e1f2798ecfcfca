#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the fuzzers, the
# benchmarks, the Python module, text and the browser tests need (only those
# missing; nodejs brings npm), and the comma-decimal locale used by the
# locale test. Safe to run again.
set -euo pipefail

PACKAGES=(build-essential cmake pkg-config libjpeg-dev libgtest-dev libgmock-dev
          libbenchmark-dev clang libclang-rt-14-dev locales libcli11-dev
          nlohmann-json3-dev zlib1g-dev libpng-dev libgif-dev clang-format
          libfreetype-dev libfontconfig-dev fonts-dejavu-core
          python3 python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest
          python3-dask python3-distributed help2man man-db bash-completion
          chromium-headless-shell nodejs)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; fi
fi

missing=()
for p in "${PACKAGES[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)"
  if [ "$status" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi

# Loads and saves must not depend on a host's comma-decimal locale (set on
# any thread); the tests need one.
locales="$(locale -a 2>/dev/null || true)"
if ! grep -qi '^de_DE\.utf-\?8$' <<<"$locales"; then
  if [ -f /etc/locale.gen ]; then
    echo "setup: generating the de_DE.UTF-8 locale"
    $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null || echo "setup: locale-gen failed; the locale test will be skipped"
  fi
fi
