#pragma once
// The management dashboard and the per-user and per-branch analytics windows.
#include "output/VelMultiprint.h"
#include "output/ui/AnalVentana.h"

class QComboBox;
class QPushButton;

namespace analitica {

class TFrmAnalCuadro : public TFrmAnalBase {
    Q_OBJECT
public:
    explicit TFrmAnalCuadro(TContextoSesion& sesion, QWidget* parent = nullptr);

protected:
    Trabajo PreparaRefresco() override;
    void Muestra(const ResultadoAnal& r) override;
};

// Common to the user and branch windows: the chosen one, "Refrescar" and "Imprimir".
class TFrmAnalSeleccion : public TFrmAnalBase {
    Q_OBJECT
public:
    TFrmAnalSeleccion(TContextoSesion& sesion, const QString& titulo, const QString& nombre, const QString& combo,
                      const QString& sql, QWidget* parent = nullptr);
    QComboBox* Seleccion() const { return seleccion_; }
    QPushButton* Imprimir() const { return imprimir_; }
    // Prints the window's figures with the company's model of report kind 7; false when there
    // is no model.
    bool ImprimeInforme(TVelOutputPrinter destino, const QString& fichero = {});

protected:
    bool PuedeRefrescar() const override;
    int Elegido() const;
    void Abre();
    virtual QString NombreParametro() const = 0;
    void MuestraMorosidad(const ResultadoAnal& r);

    QComboBox* seleccion_ = nullptr;
    QPushButton* imprimir_ = nullptr;
};

class TFrmAnalUsuario : public TFrmAnalSeleccion {
    Q_OBJECT
public:
    explicit TFrmAnalUsuario(TContextoSesion& sesion, QWidget* parent = nullptr);

protected:
    Trabajo PreparaRefresco() override;
    void Muestra(const ResultadoAnal& r) override;
    QString NombreParametro() const override { return QStringLiteral("USUARIO"); }
};

class TFrmAnalDelegacion : public TFrmAnalSeleccion {
    Q_OBJECT
public:
    explicit TFrmAnalDelegacion(TContextoSesion& sesion, QWidget* parent = nullptr);

protected:
    Trabajo PreparaRefresco() override;
    void Muestra(const ResultadoAnal& r) override;
    QString NombreParametro() const override { return QStringLiteral("DELEGACION"); }
};

} // namespace analitica

namespace output {
// Installs the openers of "Cuadro de mandos", "Informes por usuario" and "Informes por
// delegación" for the main menu.
void InstalaVentanasAnalitica();
} // namespace output
