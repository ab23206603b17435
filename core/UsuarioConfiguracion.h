#pragma once
// The user's stored grid layouts and named grid views per company (USUARIOGRIDCONFIG,
// USUARIOGRIDVIEW). Layouts and filters are the grids' own streams: kept here as bytes.
#include <QByteArray>
#include <QObject>
#include <QString>

class TContextoSesion;

class TDmUsuarioConfiguracion : public QObject {
    Q_OBJECT
public:
    // The user and company are the session's at each call.
    explicit TDmUsuarioConfiguracion(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDmUsuarioConfiguracion() override;

    // Inserts or updates the user's layout of the grid in the current company; committed.
    void ActualizaGrid(const QString& grid, const QByteArray& estado);
    // The stored layout (empty when there is none).
    QByteArray EstadoGrid(const QString& grid) const;
    // A view's layout and filter (empty when the user has no such view of the grid).
    QByteArray EstadoView(const QString& grid, int vista) const;
    QByteArray FilterView(const QString& grid, int vista) const;
    // Updates an existing view of the user; committed. False when there is none.
    bool GuardaGridView(const QString& grid, const QByteArray& estado, const QByteArray& filtro, int vista);
    // Saves a view; number 0 first creates a new view (the company's highest number + 1) named
    // `nombre`. Returns the view's number.
    int UsuarioGridView(const QString& grid, const QByteArray& estado, const QByteArray& filtro, int vista,
                        const QString& nombre = QString());
    // Deletes the user's view of the current company; committed.
    void EliminaGridView(int vista);

private:
    QByteArray lee(const QString& sql, const QString& grid, int vista) const;
    TContextoSesion& sesion_;
};

// The instance while it exists (nullptr otherwise).
TDmUsuarioConfiguracion* DmUsuarioConfiguracion();
