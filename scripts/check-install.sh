#!/usr/bin/env bash
# The program as shipped, checked the way a new user meets it (CI step of scripts/test.sh):
#  1. installs the build into a temporary prefix (cmake --install) and unpacks the Debian
#     package (scripts/package.sh) into a temporary root (dpkg -x); the package lists every
#     file it must hold (dpkg-deb --contents), none of its programs names a folder of the
#     checkout or the build, and its units pass systemd-analyze verify;
#  2. moves the build tree out of reach (renamed, and put back whatever happens), so nothing can
#     be found through a path of the build;
#  3. on each of the two, on a fresh home: velmora-demo makes the demo company and posts part of
#     it through the installed library (entries checked balanced with isql-fb), the installed
#     program starts offscreen on the demo company and stops on SIGTERM without a missing
#     schema, template or library in its log, and the installation test (velmora_instalacion_tests,
#     copied beside the programs) runs "Asentar facturas", "Contabilizar" and the rest there, and the
#     acceptance suite (velmora_aceptacion_tests, copied the same way) walks a clerk's day there;
#     from the unpacked package the installation test also runs the package's postinst against a
#     root of its own and checks who may read the machine settings it makes.
# Usage: check-install.sh [PAQUETE.deb]   (default: the newest build/paquete/velmora_*.deb)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BUILD:-$top/build}
deb=${1:-$(ls -t "$build"/paquete/velmora_*.deb 2>/dev/null | head -1)}
[ -n "$deb" ] && [ -f "$deb" ] || { echo "check-install: no hay paquete (scripts/package.sh)" >&2; exit 1; }
prueba="$build/apps/velmora/velmora_instalacion_tests"
[ -x "$prueba" ] || { echo "check-install: falta $prueba" >&2; exit 1; }
aceptacion="$build/apps/velmora/velmora_aceptacion_tests"
[ -x "$aceptacion" ] || { echo "check-install: falta $aceptacion" >&2; exit 1; }

trabajo=$(mktemp -d "${TMPDIR:-/tmp}/velmora-instalacion.XXXXXX")
fuera="$build.fuera-de-alcance.$$"
restaura() {
  if [ -d "$fuera" ] && [ ! -e "$build" ]; then mv "$fuera" "$build"; fi
  rm -rf "$trabajo"
}
trap restaura EXIT
trap 'exit 130' INT TERM

fallo() { echo "check-install: $*" >&2; exit 1; }

# ---- 1. the two layouts
prefijo="$trabajo/prefijo"
cmake --install "$build" --prefix "$prefijo" > "$trabajo/install.log"
raiz="$trabajo/raiz"
dpkg-deb -x "$deb" "$raiz"
# Every file the package must hold.
dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./|/|' > "$trabajo/contenido"
esperados=(/usr/lib/velmora/libledgrid.so /usr/lib/velmora/velmora-lee-xls /usr/share/velmora/schema/TRANSPORTES.FDB.SQL
           /usr/share/velmora/schema/CONTABILIDAD.FDB.SQL /usr/lib/systemd/system/velmora-ptclink.service
           /usr/lib/systemd/system/velmora-vlclink.service /usr/share/doc/velmora/README.md)
for p in velmora velmora-ptclink velmora-vlclink velmora-setup velmora-ptclink-setup velmora-vlclink-setup velmora-demo; do
  esperados+=("/usr/bin/$p")
done
for t in "$top"/templates/*.vlr; do esperados+=("/usr/share/velmora/templates/$(basename "$t")"); done
for f in "${esperados[@]}"; do
  grep -qx "$f" "$trabajo/contenido" || fallo "el paquete no contiene $f"
done
# Nothing in the shipped programs names the checkout or the build (their files are found
# relative to them).
for f in "$raiz"/usr/bin/* "$raiz"/usr/lib/velmora/*; do
  if strings "$f" | grep -qF -e "$top" -e "$build"; then fallo "$f nombra una carpeta de la compilación"; fi
done
for s in postinst prerm postrm; do
  dpkg-deb -I "$deb" "$s" > /dev/null || fallo "el paquete no tiene el script $s"
done
# The units as installed (their programs at the prefix), and the package's with its programs
# looked for in the unpacked root.
for u in velmora-ptclink velmora-vlclink; do
  systemd-analyze verify "$prefijo/lib/systemd/system/$u.service" || fallo "la unidad $u del prefijo no es válida"
  grep -qx "ExecStart=/usr/bin/$u" "$raiz/usr/lib/systemd/system/$u.service" || fallo "la unidad $u del paquete no arranca /usr/bin/$u"
  sed "s|^ExecStart=/usr/bin/|ExecStart=$raiz/usr/bin/|" "$raiz/usr/lib/systemd/system/$u.service" > "$trabajo/$u.service"
  systemd-analyze verify "$trabajo/$u.service" || fallo "la unidad $u del paquete no es válida"
done
for destino in "$prefijo/bin" "$raiz/usr/bin"; do cp "$prueba" "$aceptacion" "$destino/"; done
# The package itself, for the test of the machine settings its postinst makes (PaqueteTest.cpp).
cp "$deb" "$trabajo/velmora.deb"

# ---- 2. the build out of reach
mv "$build" "$fuera"

# ---- 3. each layout on a fresh home
comprueba() {
  local bin=$1 casa
  casa=$(mktemp -d "$trabajo/casa.XXXXXX")
  echo "== Instalación en ${bin%/bin}"
  (
    export HOME="$casa" VELMORA_HOME="$casa/velmora" VELMORA_ETC="$casa/etc" XDG_CONFIG_HOME="$casa/config"
    export XDG_RUNTIME_DIR="$casa/run" QT_QPA_PLATFORM=offscreen
    unset VELMORA_SCHEMA VELMORA_TEMPLATES VELMORA_KEY_FILE FIREBIRD FIREBIRD_LOCK
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    cd "$casa"
    "$bin/velmora-demo" --ensure --hoy 2026-06-30 || fallo "velmora-demo no ha creado la empresa de demostración"
    conta="$VELMORA_HOME/Datos/CONTABILIDAD.FDB"
    [ -f "$conta" ] || fallo "velmora-demo no ha creado $conta"
    export FIREBIRD="$XDG_RUNTIME_DIR/velmora/firebird" FIREBIRD_LOCK="$XDG_RUNTIME_DIR/velmora/firebird-lock"
    cuenta() { printf 'SET HEADING OFF;\n%s;\nQUIT;\n' "$1" | isql-fb -user SYSDBA -q "$conta" | tr -d ' \n'; }
    asientos=$(cuenta "SELECT COUNT(*) FROM ASIENTOS")
    descuadrados=$(cuenta "SELECT COUNT(*) FROM ASIENTOS A WHERE A.PORACABAR = 1 OR (SELECT COALESCE(SUM(P.IMPORTEDEBE), 0) - COALESCE(SUM(P.IMPORTEHABER), 0) FROM PARTIDAS P WHERE P.CODEMPRESA = A.CODEMPRESA AND P.EJERCICIO = A.EJERCICIO AND P.CODIGOASIENTO = A.CODIGO) <> 0")
    unset FIREBIRD FIREBIRD_LOCK
    [ "${asientos:-0}" -gt 0 ] 2>/dev/null || fallo "no hay asientos en $conta ($asientos)"
    [ "$descuadrados" = 0 ] || fallo "$descuadrados asientos descuadrados en $conta"
    echo "   $asientos asientos contabilizados por la biblioteca instalada, todos cuadrados"
    # The program on the demo company, as a user who last worked in company 1.
    mkdir -p "$XDG_CONFIG_HOME/velmora"
    printf '{"Software\\\\Quenvar\\\\Transportes\\\\2.0\\\\Empresas": {"name": "Software\\\\Quenvar\\\\Transportes\\\\2.0\\\\Empresas", "values": {"Codigo": {"type": "int", "data": 1}}}}\n' \
      > "$XDG_CONFIG_HOME/velmora/registry.json"
    registro="$VELMORA_HOME/log/velmora.log"
    "$bin/velmora" > "$casa/velmora.salida" 2>&1 &
    pid=$!
    for _ in $(seq 1 120); do
      grep -q "Velmora iniciado en la empresa 1." "$registro" 2>/dev/null && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.5
    done
    if ! grep -q "Velmora iniciado en la empresa 1." "$registro" 2>/dev/null; then
      kill -KILL "$pid" 2>/dev/null || true
      cat "$registro" "$casa/velmora.salida" >&2 2>/dev/null || true
      fallo "el programa instalado no ha llegado a la ventana principal"
    fi
    kill -TERM "$pid"
    estado=0
    wait "$pid" || estado=$?
    [ "$estado" = 0 ] || { cat "$registro" >&2; fallo "el programa instalado ha terminado con $estado"; }
    if grep -E "No se encuentra|Error cargando DLL|No se ha podido preparar" "$registro"; then
      fallo "falta un fichero de la instalación (arriba, del registro del programa)"
    fi
    echo "   el programa arranca en la empresa de demostración y termina con SIGTERM"
    # From the unpacked package, the test also runs the package's postinst on a root of its own.
    if [ "$bin" = "$raiz/usr/bin" ]; then export VELMORA_PAQUETE="$trabajo/velmora.deb"; fi
    "$bin/velmora_instalacion_tests" > "$casa/pruebas.salida" 2>&1 || { cat "$casa/pruebas.salida" >&2; fallo "velmora_instalacion_tests"; }
    unset VELMORA_PAQUETE
    grep -E "^\[  PASSED  \]" "$casa/pruebas.salida" | sed 's/^/   /'
    # A clerk's day on the installed program (its own fresh home inside this one).
    VELMORA_ACEPTACION_FOTOS="$casa/aceptacion" "$bin/velmora_aceptacion_tests" > "$casa/aceptacion.salida" 2>&1 \
      || { cat "$casa/aceptacion.salida" >&2; fallo "velmora_aceptacion_tests"; }
    grep -E "^\[  (PASSED|SKIPPED) *\]" "$casa/aceptacion.salida" | sed 's/^/   /'
  )
}
comprueba "$prefijo/bin"
comprueba "$raiz/usr/bin"
echo "== La instalación y el paquete funcionan sin la carpeta de compilación."
