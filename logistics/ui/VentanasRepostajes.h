#pragma once
// Windows of refuelling: the list by year and the refuelling window.
#include <QPointer>
#include <memory>

#include "logistics/Repostajes.h"
#include "widgets/EditWindow.h"
#include "widgets/ListWindow.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class TContextoSesion;
namespace widgets {
class TVelEditComboButton;
}

namespace logistics {

class TfrmRepostaje : public widgets::EditWindow {
    Q_OBJECT
public:
    explicit TfrmRepostaje(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmRepostaje() override;
    TDmRepostaje& Modulo() { return *dm_; }

    void Nuevo();
    bool Modificar(int codigo);

    QLineEdit *litros, *precio, *tipoIva, *base, *impuestos, *total;
    // "Total IVA inc.": shown by a double click on the total, hidden by one on itself.
    QLineEdit* totalIvaIncluido;
    QComboBox *direccion, *pais, *tipoImpuesto;
    widgets::TVelEditComboButton* gasolinera;
    QGroupBox* panelGasolinera;

    // Leaving "Total IVA inc.": a valid amount sets the price (litres 1 when 0) and hides it.
    void AplicaTotalIvaIncluido();
    // The station panel shows unless the own pump is ticked.
    void MuestraPanelGasolinera();

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void saveRecord() override;
    void cancelRecord() override;

private:
    void cargaDirecciones();
    std::unique_ptr<TDmRepostaje> dm_;
};

class TfrmRepostajesPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmRepostajesPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmRepostajesPrincipal() override;
    QComboBox* const anos;
    // Reloads the grid for the year chosen ("Todos": every year).
    void FiltraAno();
    TDMRepostajes& Modulo() { return dm_; }

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;
    QWidget* recordWindow() const override { return ventana_; }

private:
    void abre(TfrmRepostaje* w);
    TContextoSesion* sesion_;
    TDMRepostajes dm_;
    QPointer<TfrmRepostaje> ventana_;
};

TfrmRepostajesPrincipal* AbreRepostajes(TContextoSesion& sesion);

} // namespace logistics
