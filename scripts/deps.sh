#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/debian-packages.txt that are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$here/debian-packages.txt")
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Instalando paquetes: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get install -y --no-install-recommends "${missing[@]}" \
    || { $sudo apt-get update && $sudo apt-get install -y --no-install-recommends "${missing[@]}"; }
  # The tests start their own private server; the package's system service, when this install
  # started it, is stopped and kept from starting at boot.
  if printf '%s\n' "${missing[@]}" | grep -qx firebird3.0-server; then
    if command -v systemctl >/dev/null && [ -d /run/systemd/system ]; then
      $sudo systemctl disable --now firebird3.0.service >/dev/null 2>&1 || true
    elif [ -x /etc/init.d/firebird3.0 ]; then
      $sudo /etc/init.d/firebird3.0 stop >/dev/null 2>&1 || true
      $sudo update-rc.d firebird3.0 disable >/dev/null 2>&1 || true
    fi
  fi
fi
# Spanish locale for the program and the tests.
if ! locale -a 2>/dev/null | grep -qi '^es_ES\.utf-\?8$'; then
  $sudo sed -i 's/^# *es_ES.UTF-8 UTF-8/es_ES.UTF-8 UTF-8/' /etc/locale.gen
  $sudo locale-gen >/dev/null
fi
