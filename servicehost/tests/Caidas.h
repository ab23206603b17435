#pragma once
// The outages the services' tests put a peer through, as steps of the local SOAP services
// (servidor_soap.py): every call answered 503, or never answered (the connection is cut long
// after the turn's deadline, `plazoRevision` seconds, has ended it).
#include <QJsonObject>
#include <QList>

struct CaidaDelPeer {
    const char* nombre;
    QJsonObject paso;
    int plazoRevision;   // seconds; -1: the service's default
};

inline QList<CaidaDelPeer> CaidasDelPeer()
{
    return {{"503", QJsonObject{{"http", 503}}, -1}, {"no contesta", QJsonObject{{"delay", 200}, {"drop", true}}, 2}};
}
