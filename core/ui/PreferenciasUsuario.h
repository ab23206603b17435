#pragma once
// The user's preferences under the user hive's KeyInicial, the display styles the main window
// lends to other windows' grids, and the placement of windows in the same hive.
#include <QColor>
#include <QString>

class QWidget;
namespace platform { class Registry; }

// A grid cell's look: colours left invalid keep the grid's own.
struct TEstiloCelda {
    QColor Fondo;
    QColor Texto;
    bool Negrita = false;
};

struct TPreferenciasUsuario {
    QString ModoLineas = QStringLiteral("Ventana");
    int EmpresaCodigo = -1;
    bool MenuBar = false;
    QColor ViajesConObservacionesFondo = QColor(251, 239, 153);
    QColor ViajesConObservacionesTexto = QColor(Qt::black);
    QString FacRecModoLineas = QStringLiteral("Ventana");
    QColor FacRecFondoPendiente = QColor(Qt::white);
    QColor FacRecTextoPendiente = QColor(Qt::black);
    QColor FacRecFondoPagada = QColor(Qt::white);
    QColor FacRecTextoPagada = QColor(Qt::black);
    QColor FacRecFondoCartera = QColor(255, 255, 153);
    QColor FacRecTextoCartera = QColor(Qt::black);
    // Issued invoices by payment state (section "Facturacion").
    QColor FacFondoPendiente = QColor(255, 153, 153);
    QColor FacTextoPendiente = QColor(Qt::black);
    QColor FacFondoPagada = QColor(153, 255, 153);
    QColor FacTextoPagada = QColor(Qt::black);
    QColor FacFondoCartera = QColor(255, 255, 153);
    QColor FacTextoCartera = QColor(Qt::black);

    // Missing values keep their defaults.
    static TPreferenciasUsuario Lee(const platform::Registry& usuario);
    // What closing writes: the last company (only when one is loaded) and the tool bar. Nothing at
    // all is written without a company.
    static void Guarda(platform::Registry& usuario, int empresa, bool menuBar);
};

// Colours are stored as the platform's colour integer: blue in the high byte, red in the low one.
QColor ColorDeEntero(int valor);
int EnteroDeColor(const QColor& c);

// The display styles held by the main window for the grids of other windows.
struct TEstilosPrincipal {
    TEstiloCelda cxViajesPendienteValorar{QColor(245, 101, 101), QColor(Qt::black)};
    TEstiloCelda cxViajesFacturado{QColor(184, 230, 172), QColor(Qt::black)};
    TEstiloCelda cxViajesSemiFacturado{QColor(146, 203, 223), QColor(Qt::black)};
    TEstiloCelda cxstyleViajesFechaVencida;
    TEstiloCelda cxFacturarViajeConObservaciones{QColor(251, 239, 153), QColor(Qt::black)};
    TEstiloCelda cxAgendaNoVencido{QColor(Qt::white)};
    TEstiloCelda cxAgendaFaltaUnDia{QColor(Qt::yellow)};
    TEstiloCelda cxAgendaVencido{QColor(Qt::red)};
    TEstiloCelda cxEDIFicheroNoEncontrado{QColor(Qt::red)};
    TEstiloCelda cxStyleSuscripVencida{QColor(255, 153, 153)};
    TEstiloCelda cxStyleSuscripBaja{QColor(170, 170, 170)};
    TEstiloCelda cxstyleFacRecPendiente{QColor(Qt::white), QColor(Qt::black)};
    TEstiloCelda cxstyleFacRecPagada{QColor(Qt::white), QColor(Qt::black)};
    TEstiloCelda cxstyleFacRecCartera{QColor(255, 255, 153)};
    TEstiloCelda cxstyleFacRecNegrita{QColor(), QColor(), true};
    TEstiloCelda cxstyleFacPendiente{QColor(255, 153, 153)};
    TEstiloCelda cxstyleFacPagada{QColor(153, 255, 153)};
    TEstiloCelda cxstyleFacCartera{QColor(255, 255, 153)};
    TEstiloCelda cxstyleNegritaRojo{QColor(), QColor(Qt::red), true};
    TEstiloCelda cxstyleNegrita{QColor(), QColor(), true};
    TEstiloCelda cxstyleFondoRojo{QColor(Qt::red)};
    TEstiloCelda cxstyleAlbaranesFacturado{QColor(153, 255, 153)};
    TEstiloCelda cxstyleAlbaranesPendienteValorar{QColor(187, 187, 187)};

    // The styles the user's preferences set.
    void AplicaPreferencias(const TPreferenciasUsuario& p);
};

// A work-area child's normal geometry while it is maximised (a QRect property of its frame).
inline constexpr char kGeometriaNormal[] = "geometriaNormal";
// Window placement under KeyInicial\<nombre> of the user hive (place, size and state). Restoring
// keeps the window on a screen; false when nothing was stored or the hive cannot be read.
void GuardaPosicionVentana(const QWidget* ventana, const QString& nombre);
bool RestauraPosicionVentana(QWidget* ventana, const QString& nombre);
