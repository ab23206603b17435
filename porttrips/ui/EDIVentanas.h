#pragma once
// The customer EDI windows: received files not yet processed ("frmEDIClientePrincipal"), the
// viewer of one file from which it is processed, and the status messages sent
// ("frmEDISalidasPrincipal").
#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>

class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TContextoSesion;
class TDMEDI;

namespace widgets {
class GridView;
}

namespace portmessages {

// Sends the status `estado` (6, 321, ...) of a trip through the "Enviar EDI" window; refused with
// a notice while a trip window is open.
void EnviaEstadoViaje(TContextoSesion& sesion, QWidget* padre, int ano, int codigo, int estado);

class TfrmEDIVerFichero : public QDialog {
    Q_OBJECT
public:
    TfrmEDIVerFichero(TDMEDI& dm, QWidget* parent = nullptr);
    // Loads the file of the current company and shows the window modally (tests replace
    // `muestra`).
    void VerFichero(int ano, int codigo);
    // "Procesar" only while the file is not processed.
    void RevisaEstado();
    bool Procesar();
    std::function<int(QDialog&)> muestra;

    QLabel* recibido;
    QLabel* totalMensajes;
    QPushButton* btnProcesar;
    QPlainTextEdit* original;
    QPlainTextEdit* interpretado;
    QPushButton* aceptar;
    QPushButton* cancelar;

private:
    TDMEDI* dm_;
};

class TfrmEDIClientePrincipal : public QWidget {
    Q_OBJECT
public:
    explicit TfrmEDIClientePrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmEDIClientePrincipal() override;
    TDMEDI& Modulo() { return *dm_; }
    void RefrescaConsulta();
    // The viewer of the current row; reloads the list when it closes.
    void VerFichero();
    void MarcarProcesado();
    // Runs the viewer (modal by default).
    std::function<int(QDialog&)> muestra;
    widgets::GridView* grid;
    QPushButton* btnRefrescar;

private:
    std::unique_ptr<TDMEDI> dm_;
};

class TfrmEDISalidasPrincipal : public QWidget {
    Q_OBJECT
public:
    explicit TfrmEDISalidasPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmEDISalidasPrincipal() override;
    TDMEDI& Modulo() { return *dm_; }
    void Refresca();
    // Whether the row's file has reached the sent folder.
    bool Enviado(int fila) const;
    QDateEdit* desde;
    QDateEdit* hasta;
    QPushButton* btnRefrescar;
    widgets::GridView* grid;

private:
    std::unique_ptr<TDMEDI> dm_;
};

} // namespace portmessages
