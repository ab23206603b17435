#pragma once
// The child window of a menu item whose window is not built yet: it carries the component name
// the real window will have, so the frame's one-window-per-kind rule already holds.
#include <QWidget>

class TfrmPendiente : public QWidget {
    Q_OBJECT
public:
    // funcion: the menu path of the item ("Mantenimientos › Clientes").
    TfrmPendiente(const QString& componente, const QString& funcion, QWidget* parent = nullptr);
    QString Funcion() const { return funcion_; }

private:
    QString funcion_;
};
