#pragma once
// The accounting-link library (libledgrid.so) as the data modules use it: whether it can be
// loaded, whether a company and fiscal year exist there, the digits of a sub-account, and the
// expansion of a sub-account typed short. Shared by the third parties' data modules.
#include <QList>
#include <QString>
#include <utility>
#include <functional>

namespace db {
class RecordSet;
}

namespace masterdata {

class TLedgrid {
public:
    // Loads the library from Ruta(); Instalado() tells whether it could.
    TLedgrid();
    ~TLedgrid();
    TLedgrid(const TLedgrid&) = delete;
    TLedgrid& operator=(const TLedgrid&) = delete;

    bool Instalado() const { return biblioteca_ != nullptr; }
    // The accounting company (the program company's abbreviation) and fiscal year asked about.
    QString Empresa;
    int Ejercicio = 0;
    // Each throws EVelmora with the library's message when the call fails.
    bool ExisteEmpresa() const;
    bool ExisteEjercicio() const;
    int NivelDesglose() const;
    // Code and description of every sub-account of the company's fiscal year, read from the
    // library's data packet.
    QList<std::pair<QString, QString>> DataSetSubcuentas() const;

    // Where the library is loaded from: the path set, else libledgrid.so beside the program,
    // else the system's search by name. An empty path goes back to that default.
    static void EstableceRuta(const QString& ruta);
    static QString Ruta();

private:
    void* funcion(const char* nombre) const;
    void* biblioteca_ = nullptr;
};

// Digits of a sub-account in the accounting company `abreviatura`: the current calendar
// year's, else the previous year's; 0 when the library is not installed or the company or
// both years are unknown there. Throws EVelmora when the library fails.
int NivelDesgloseEnlace(const QString& abreviatura);

// What the accounting link knows of a company: the year asked about (the current calendar
// year, else the previous one), its sub-account digits and, when asked for, its sub-accounts.
// `Cargado` is false when the library is missing or the company or both years are unknown.
struct DatosEnlace {
    bool Cargado = false;
    int Ejercicio = 0;
    int NivelDesglose = 0;
    QList<std::pair<QString, QString>> Subcuentas;
};
// Throws EVelmora when the library fails.
DatosEnlace LeeDatosEnlace(const QString& abreviatura, bool conSubcuentas);

// A sub-account typed into `campo`: blank clears the column; otherwise the typed separator
// stands for the zeros that make it `longitud()` digits (only removed while the length is 0).
void ExpandeSubcuentaAlTeclear(db::RecordSet& r, const QString& campo, std::function<int()> longitud);

} // namespace masterdata
