#pragma once
// The stop of a service, asked for by a stop signal: a web-service call in progress ends at
// once and the cycle in progress starts no further company, message or upload, so the
// process ends within seconds whatever the peers do. One flag for the whole process.
namespace servicehost {

void SolicitaParada();
bool ParadaSolicitada();
// A new start of the host in the same process clears it.
void AnulaParada();

} // namespace servicehost
