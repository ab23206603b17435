#pragma once
// The article search window "Búsqueda de Artículos": bar code, reference, description and the
// supplier's reference; a double click on an article returns its code to the caller.
#include <QDialog>
#include <QPointer>
#include <optional>

#include "db/RecordSet.h"
#include "logistics/ArticulosBuscar.h"

class QLineEdit;
class QPushButton;
class TContextoSesion;

namespace widgets {
class GridView;
}

namespace logistics {

class TFrmArticulosBuscar : public QDialog {
    Q_OBJECT
public:
    // Uses the shared module "DMArticulosBuscar" when one exists, else a module of its own.
    explicit TFrmArticulosBuscar(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TFrmArticulosBuscar() override;

    // Puts the options' reference and description into their boxes (each only when given).
    void PonOpBusqueda(const TOpBusqueda& opciones);
    // Searches by the four boxes; nothing found and errors are told to the user.
    void Buscar();
    // Takes the article of a shown row and closes the window.
    void Elige(int fila);

    // 0 until the user picks an article, then its code.
    int Codigo = 0;

    QLineEdit* barcode;
    QLineEdit* referencia;
    QLineEdit* descripcion;
    QLineEdit* refProveedor;
    QPushButton* buscar;
    widgets::GridView* rejilla;
    db::RecordSet& Articulos() { return articulos_; }

private:
    QPointer<TDMArticulosBuscar> dm_;
    bool propio_ = false;
    db::RecordSet articulos_;
};

// The window as a document line uses it: searches by the reference typed (when any), shows it
// modally and gives the code of the article picked; nothing when none was.
std::optional<int> BuscaArticulo(TContextoSesion& sesion, const QString& referencia, QWidget* parent = nullptr);

} // namespace logistics
