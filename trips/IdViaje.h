#pragma once
// The identity of a selected trip; each user fills the fields it names.
#include <QList>
#include <QVariant>

struct TIdViaje {
    int Ano = 0, Numero = 0, Cliente = 0;
    bool Valenciaport = false;
    QVariant Transportista, Conductor;   // null when not given
    int Empresa = 0;
};
using TViajesId = QList<TIdViaje>;
