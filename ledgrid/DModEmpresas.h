#pragma once
// Companies and fiscal years: selecting the company and year of a call, the breakdown level of
// any year, and the editing rules the shared modules enforce.
#include <QDate>
#include <QString>
#include <functional>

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

    // Deletes the company with all its fiscal years, in one transaction.
    void EliminaEmpresa(const QString& codEmpresa);

    // Raises the breakdown level of a year to `nuevoNivel`: zeros go after each sub-account's
    // account (its five-, four- or three-character account, the longest that exists) in the
    // sub-accounts and in the entry lines, and the year takes the new level; all in one
    // transaction, nothing changed on failure. `progreso` is told (done, total) per code. The
    // context's breakdown level becomes the new one.
    void CambiaNivelDesglose(const QString& empresa, int ejercicio, int nuevoNivel,
                             const std::function<void(int, int)>& progreso = {});
    // The stored breakdown level of a year (0 when empty); throws when the year is missing.
    int NivelDesgloseEjercicio(const QString& empresa, int ejercicio);
    // Stores the level of a year as it is (the first level of a year that had none).
    void GuardaNivelDesgloseEjercicio(const QString& empresa, int ejercicio, int nivel);

    // Editing rules; each returns the refusal text, empty when the row may be saved.
    static QString ValidaEmpresa(const QString& codEmpresa, const QString& nombre);
    static QString ValidaEjercicio(const QString& ejercicio, int nivelDesglose, int nivelAnterior);
    static QString ValidaNivelDesgloseConfiguracion(int nivel);

private:
    TDMGeneral& general_;
};
