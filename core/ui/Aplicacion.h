#pragma once
// The main program's start-up, from the configuration store to the message loop.
class IActualizador;

int EjecutaVelmora(int argc, char** argv, IActualizador* actualizador = nullptr);
