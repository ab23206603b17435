#pragma once
// Plain routines with which printing windows find the template and copies of a report kind.
#include <QList>
#include <QString>
#include <optional>

namespace db { class Connection; }

// One report model of INFORMESIMPRESION.
struct ModeloInforme {
    int Codigo = 0;
    QString Nombre;
    QString Ruta;
    int Tipo = 0;
    int Copias = 0;
    bool Agrupado = false;     // IMPRIMIRAGRUPADO = 1
    bool PorDefecto = false;   // PORDEFECTO = 1
    bool Desactivado = false;  // DESACTIVADO = 1
};

struct FiltroModelos {
    bool soloActivos = false;  // leave out the deactivated ones
    bool porNombre = false;    // in name order (else in number order)
};

// The company's models of the given kinds (TIPO codes): the one reading of report models that
// the data module, the model picker and the printing routines share.
QList<ModeloInforme> ModelosInforme(db::Connection& connection, int empresa, const QList<int>& tipos, FiltroModelos filtro = {});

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
// The model to print a kind (TIPO code) with: the only one, or the user's choice among several
// (none when there is none or the user cancelled). `varios` tells whether there were several.
std::optional<ModeloInforme> ModeloImpresion(db::Connection& connection, int empresa, int codigoTipo, bool* varios = nullptr);
// Template path of the kind for the company: the only model's, or the user's choice among
// several (empty when none or cancelled).
QString RutaInformeImpresion(db::Connection& connection, int empresa, int tipo);
// Copies of the only model (0 when none); 1 with several.
int CopiasInformeImpresion(db::Connection& connection, int empresa, int tipo);
