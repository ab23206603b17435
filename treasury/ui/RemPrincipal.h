#pragma once
// "Remesas": the company's remittances, opened, created, deleted and turned into SEPA files
// through the remittance window (AperturaRemesa.h), and the posting window of remittances.
#include <QVariant>
#include <memory>

#include "db/RecordSet.h"
#include "widgets/ListWindow.h"

class QAction;
class TContextoSesion;

namespace treasury {

// The list's query: every column of the company's remittances with the instrument's and the
// bank's names and the state's text, ordered by company and code.
class TDMRemPrincipal {
public:
    explicit TDMRemPrincipal(TContextoSesion& sesion);
    db::RecordSet& Remesas() { return remesas_; }
    void Abre();

private:
    TContextoSesion& sesion_;
    db::RecordSet remesas_;
};

class TFrmRemPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TFrmRemPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TFrmRemPrincipal() override;

    TDMRemPrincipal& Modulo() { return *modulo_; }
    QAction* generar = nullptr;
    QAction* buscar = nullptr; // hidden

    // Refreshes the rows and focuses the remittance of the key (the focused one for a null key).
    void RefrescaRemesas(const QVariant& clave);

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;

private:
    // Runs one of the remittance window's openers unless a remittance window is open.
    bool disponible(const char* que);
    std::function<void(const QVariant&)> refrescar();
    void configuraRejilla();

    std::unique_ptr<TDMRemPrincipal> modulo_;
};

// Opens (or brings to the front) the list.
TFrmRemPrincipal* AbreRemesas(TContextoSesion& sesion);
// Registers "FrmRemPrincipal" (Tesorería › "Remesas") and the modal "FrmContaRemesas"
// (Tesorería › "Asentar remesas").
void InstalaVentanasRemesas();

} // namespace treasury
