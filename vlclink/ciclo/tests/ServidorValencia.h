#pragma once
// The test's Valencia web services (servidor_valencia.py) on 127.0.0.1.
#include "servicehost/tests/ServidorSoap.h"

class ServidorValencia : public ServidorSoap {
public:
    // Empty when it runs, else why not.
    QString arranca(const QJsonObject& config);
    // The services folder ("http://127.0.0.1:port/services/").
    QString base() const;
};
