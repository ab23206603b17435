#pragma once
// Plain routines with which printing windows find the template and copies of a report kind.
#include <QList>
#include <QString>

namespace db { class Connection; }

// The choice of one model among several: the model picker window in the program, a scripted
// one in tests. Returns false when the user cancelled.
class ISelectorInformes {
public:
    virtual ~ISelectorInformes() = default;
    struct Eleccion {
        int CodigoModelo = -1;
        int TipoInforme = 0;
        QString Ruta;
    };
    virtual bool Lanza(db::Connection& connection, int empresa, const QList<int>& tipos, Eleccion& eleccion) = 0;
};

// The picker in use; nullptr (the default) picks nothing.
ISelectorInformes* SelectorInformes();
void InstalaSelectorInformes(ISelectorInformes* selector);

// 0..7 -> 7, 30, 31, 32, 33, 45, 48, 49; otherwise throws EVelmora "Tipo de informe desconocido.".
int TipoInformeImpresion(int tipo);
// Template path of the kind for the company: the only model's, or the user's choice among
// several (empty when none or cancelled).
QString RutaInformeImpresion(db::Connection& connection, int empresa, int tipo);
// Copies of the only model (0 when none); 1 with several.
int CopiasInformeImpresion(db::Connection& connection, int empresa, int tipo);
