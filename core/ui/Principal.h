#pragma once
// The MDI main window.
#include <QMainWindow>
#include <QMdiArea>

class FiltroMensajesDiferidos;
class QAction;

class TfrmPrincipal : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmPrincipal(QWidget* parent = nullptr);
    ~TfrmPrincipal() override;

    // The open MDI child with this object name, brought to the front; nullptr when none.
    QWidget* BuscarChildren(const QString& nombre);
    // The open MDI child with this object name, or nullptr.
    QWidget* DevuelveChild(const QString& nombre) const;
    // Adds a child window to the work area and shows it.
    void MuestraChild(QWidget* child);

    QMdiArea* AreaTrabajo;
    QAction* actBarraHerramientas;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void CargaPreferencias();
    void GuardaPreferencias();
    FiltroMensajesDiferidos* filtro_;
};

TfrmPrincipal* FrmPrincipal();
