#pragma once
// "Cheques y pagarés": the list of the company's cheques by year, the cheque window with its
// received invoices and cover letter, the invoice picker and the search window.
#include <QDialog>
#include <QPointer>
#include <memory>

#include "treasury/Cheques.h"
#include "widgets/ListWindow.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QTextEdit;
class TContextoSesion;

namespace treasury {

class TfrmCheque;

class TfrmChequesPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmChequesPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmChequesPrincipal() override;

    TDMCheques& Modulo() { return *modulo_; }
    QComboBox* anos = nullptr;   // "Años:"
    QAction* buscar = nullptr;   // "&Buscar"
    QAction* imprimirCheques = nullptr; // "&Imprimir"
    TfrmCheque* Ventana() const { return ventana_; }

    // Re-reads the list of the chosen year and focuses the cheque.
    void Refresca(int ano = 0, int codigo = 0);
    // Prints the selected cheques not printed yet (printed ones are warned about and skipped)
    // and stamps each printed one; returns how many were stamped.
    int ImprimeCheques();
    // Focuses a cheque; reopens the list with only that cheque when the year shown lacks it.
    void Localiza(int ano, int codigo);

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;
    QWidget* recordWindow() const override;

private:
    TfrmCheque* abreVentana();
    TContextoSesion& sesion_;
    std::unique_ptr<TDMCheques> modulo_;
    QPointer<TfrmCheque> ventana_;
};

// The cheque window ("Cheque").
class TfrmCheque : public QDialog {
    Q_OBJECT
public:
    TfrmCheque(TContextoSesion& sesion, TDMCheques& modulo, QWidget* parent = nullptr);

    void NuevoCheque();
    bool ModificaCheque(int codigo, int ano);
    // Shows the holder's box or the free name box for the holder kind.
    void ControlarReceptor();
    // Rewrites the cover letter from the amount and the linked invoices.
    void ComponerCarta();
    // Adds invoices (keys of the holder's free invoices) and brings the amount to the sum by
    // the window's rule; `recalcular` answers the question when the amount differs.
    void AnadeFacturas(const QList<TFacturaCheque>& facturas);
    void QuitaFactura(int fila);
    // "Aceptar": saves and closes; false (with the warning shown) when it cannot.
    bool Aceptar();
    const TCheque& Cheque() const { return cheque_; }
    // Called after a save with the cheque's year and code.
    std::function<void(int ano, int codigo)> OnGuardado;

    QDateEdit* emision = nullptr;
    QDateEdit* vencimiento = nullptr;
    QLineEdit* importe = nullptr;
    QLabel* enLetras = nullptr;
    QComboBox* banco = nullptr;
    QComboBox* tipoTitular = nullptr;  // "Titular:"
    QComboBox* titular = nullptr;      // the holder by code
    QLineEdit* nombreLibre = nullptr;
    QLineEdit* tdocu = nullptr;
    QLineEdit* tdocuDC = nullptr;
    QLineEdit* numeroCheque = nullptr;
    QLineEdit* chequeDC = nullptr;
    QLineEdit* lugar = nullptr;
    QTextEdit* observaciones = nullptr;
    QTableWidget* facturas = nullptr;
    QPushButton* anadir = nullptr;
    QPushButton* quitar = nullptr;
    QTextEdit* carta = nullptr;
    QPushButton* rehacerCarta = nullptr;
    QPushButton* aceptar = nullptr;
    QPushButton* cancelar = nullptr;
    QLabel* codigo = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    // A double click on a check digit box toggles whether it can be typed in.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void muestra();
    void leeControles();
    void muestraFacturas();
    void ajustaImporte(bool igualAntes);
    void calculaDigitoCheque();

    TContextoSesion& sesion_;
    TDMCheques& modulo_;
    TCheque cheque_;
    bool cargando_ = false, cambiado_ = false;
};

// "Añadir facturas recibidas al cheque".
class TfrmChequeFacturasAjenas : public QDialog {
    Q_OBJECT
public:
    TfrmChequeFacturasAjenas(TDMCheques& modulo, QWidget* parent = nullptr);
    void FiltrarPorTitular(const QString& tipo, int codigo, const QString& nombre);
    QList<TFacturaCheque> Elegidas() const { return elegidas_; }

    QLineEdit* emisor = nullptr;
    QCheckBox* fechaFactura = nullptr;
    QDateEdit* desde = nullptr;
    QDateEdit* hasta = nullptr;
    QPushButton* consultar = nullptr;
    QTableWidget* rejilla = nullptr;
    QPushButton* anadir = nullptr;
    QPushButton* terminar = nullptr;

private:
    void consulta();
    TDMCheques& modulo_;
    QString tipo_;
    int codigo_ = 0;
    QList<TFacturaCheque> candidatas_, elegidas_;
};

// "Buscar Cheque": the company's cheques by one criterion; a double click on a result focuses it
// in the list.
class TfrmChequeBusqueda : public QDialog {
    Q_OBJECT
public:
    TfrmChequeBusqueda(TContextoSesion& sesion, TfrmChequesPrincipal& lista, QWidget* parent = nullptr);
    void BuscaCheques();
    // Focuses the result's cheque in the list and closes.
    void Elige(int fila);

    QComboBox* buscarPor = nullptr; // "Buscar por:"
    QLineEdit* texto = nullptr;
    QComboBox* tipoTitular = nullptr;
    QComboBox* titular = nullptr;
    QDateEdit* desde = nullptr;
    QDateEdit* hasta = nullptr;
    QPushButton* buscar = nullptr;
    QTableWidget* resultados = nullptr;

private:
    void muestraEntrada();
    TContextoSesion& sesion_;
    TfrmChequesPrincipal& lista_;
    TDMCheques modulo_;
};

// Opens (or brings to the front) the list.
TfrmChequesPrincipal* AbreCheques(TContextoSesion& sesion);
// Registers "frmChequesPrincipal" (Tesorería › "Cheques").
void InstalaVentanasCheques();

} // namespace treasury
