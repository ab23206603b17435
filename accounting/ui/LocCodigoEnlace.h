#pragma once
// "Localizar código de enlace": the third parties of the invoicing database that a sub-account
// of an account can be linked to, searched by code, name, tax number, address, postcode, town
// or telephone; the row chosen gives the link code.
#include <QDialog>
#include <functional>

#include "db/RecordSet.h"

class QLineEdit;
class QPushButton;
class TDMSubcuentas;
namespace widgets {
class GridView;
}

class TFrmLocCodigoEnlace : public QDialog {
    Q_OBJECT
public:
    TFrmLocCodigoEnlace(TDMSubcuentas& subcuentas, QWidget* parent = nullptr);

    // Searches the third parties that `paramCuenta` (an account, "430", "400", "410", or one
    // beginning with "57" or "52") links to; true when the user picked one (ResCodigoEnlace).
    // An account that cannot be linked is warned and answers false.
    bool Localizar(const QString& paramCuenta);
    QString ResCodigoEnlace;

    // How Localizar shows the window (modally by default; tests drive it instead).
    static void EstableceMuestra(std::function<int(TFrmLocCodigoEnlace&)> muestra);

    // "&Buscar": the rows matching the filters; none found is told.
    void Buscar();
    // "&Aceptar" on a shown row of the results.
    void Elige(int filaMostrada);

    QLineEdit *codigo, *nombre, *nifcif, *domicilio, *codigoPostal, *poblacion, *telefono;
    QPushButton *buscar, *aceptar, *cancelar;
    widgets::GridView* rejilla;
    db::RecordSet& Resultado() { return resultado_; }

protected:
    void done(int r) override;

private:
    TDMSubcuentas& subcuentas_;
    QString tipo_;
    db::RecordSet resultado_;
};
