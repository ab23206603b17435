#pragma once
// The stop of a service, asked for by a stop signal: a web-service call in progress ends at
// once and the cycle in progress starts no further company, message or upload, so the
// process ends within seconds whatever the peers do. One flag for the whole process.
//
// The deadline of a company's turn: while a PlazoTurno lives, every web-service call ends by
// it (a call that would outlast it is cut at it, one begun after it fails at once), and the
// turn starts no further message or upload once it has passed. One turn at a time per process.
#include <QString>
#include <chrono>

namespace servicehost {

void SolicitaParada();
bool ParadaSolicitada();
// A new start of the host in the same process clears it.
void AnulaParada();

class PlazoTurno {
public:
    // Zero or less: no deadline.
    explicit PlazoTurno(std::chrono::milliseconds plazo);
    ~PlazoTurno();
    PlazoTurno(const PlazoTurno&) = delete;
    PlazoTurno& operator=(const PlazoTurno&) = delete;
};
// Milliseconds the turn in progress may still last; -1 when it has no deadline.
qint64 RestantePlazoMs();
bool PlazoAgotado();
// "se ha agotado el plazo de N s de la revisión de la empresa"
QString TextoPlazoAgotado();
// Nothing more is started: the service stops or the turn's deadline has passed.
inline bool NoEmpezarMas() { return ParadaSolicitada() || PlazoAgotado(); }

} // namespace servicehost
