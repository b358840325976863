#!/usr/bin/env bash
# Installs what building and testing Velmor needs on Debian 12. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config ccache
  libgtk-3-dev libwebkit2gtk-4.1-dev fonts-noto-color-emoji
  nlohmann-json3-dev libsodium-dev libcurl4-openssl-dev uuid-dev libfmt-dev libicu-dev libasio-dev libbrotli-dev
  libvips-dev libheif-dev libzip-dev libexpat1-dev libpugixml-dev libsimdjson-dev libxxhash-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nodejs npm
)
test_packages=(ripgrep xvfb xauth xdotool xclip openbox dbus dbus-x11 webkit2gtk-driver at-spi2-core imagemagick
  libvips-tools libheif-examples syncthing clang libclang-rt-14-dev python3 poppler-utils minisign)

want=("${packages[@]}")
if [ "${1:-}" = "--with-tests" ]; then want+=("${test_packages[@]}"); fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The machine's own Node.js may come from elsewhere; only ask apt for it when there is none.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
filtered=(); for p in "${missing[@]}"; do [ -n "$p" ] && filtered+=("$p"); done
if [ ${#filtered[@]} -gt 0 ]; then
  echo "[install] apt-get install ${filtered[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${filtered[@]}"
fi

if [ ! -d ui/node_modules ] || [ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]; then
  echo "[install] npm ci in ui/"
  (cd ui && npm ci --no-audit --no-fund)
fi
if [ "${1:-}" = "--with-tests" ] && [ -f tests/e2e/package.json ]; then
  if [ ! -d tests/e2e/node_modules ] || [ tests/e2e/package-lock.json -nt tests/e2e/node_modules/.package-lock.json ]; then
    (cd tests/e2e && npm ci --no-audit --no-fund)
  fi
fi
