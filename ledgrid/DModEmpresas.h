#pragma once
// Companies and fiscal years: selecting the company and year of a call, the breakdown level of
// any year, and the editing rules the shared modules enforce.
#include <QDate>
#include <QString>

class TDMGeneral;

class TDMEmpresas {
public:
    explicit TDMEmpresas(TDMGeneral& general) : general_(general) {}

    // Selects the company and year and loads the context; failures come as
    // "Error cambiando empresa: " + reason.
    void CambiaEmpresa(const QString& codEmpresa, const QString& ejercicio);
    // The same without the wrapping of the message.
    void CambiaEmpresaSinEnvolver(const QString& codEmpresa, const QString& ejercicio);

    int GetNivelDesglose(const QString& empresa, const QString& ejercicio);

    // Editing rules; each returns the refusal text, empty when the row may be saved.
    static QString ValidaEmpresa(const QString& codEmpresa, const QString& nombre);
    static QString ValidaEjercicio(const QString& ejercicio, int nivelDesglose, int nivelAnterior);
    static QString ValidaNivelDesgloseConfiguracion(int nivel);

private:
    TDMGeneral& general_;
};
