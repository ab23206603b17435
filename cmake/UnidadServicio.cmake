# Writes the systemd unit of one connection service from packaging/velmora-service.service.in.
# Variables: PLANTILLA (the template), DESTINO (the unit file), PROGRAMA, SERVICIO, TITULO and
# BINDIR (folder of the installed programs). Run at install time, so BINDIR is the installed one.
file(READ "${PLANTILLA}" texto)
# The template's own comment block (what to fill in) is left out of the unit.
string(FIND "${texto}" "[Unit]" inicio)
string(SUBSTRING "${texto}" ${inicio} -1 texto)
string(CONFIGURE "# ${TITULO} (made from velmora-service.service.in).\n${texto}" texto @ONLY)
file(WRITE "${DESTINO}" "${texto}")
