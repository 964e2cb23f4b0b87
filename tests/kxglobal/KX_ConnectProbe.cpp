// A test-only program that only connects to the data source and disconnects.
#include "ELQ_Global.h"

int main() {
    std::string server, login, password;
    getProductConfig("SERVER", server);
    getProductConfig("LOGIN", login);
    getProductConfig("PWD", password);
    int r = dbOpen(login, password, server);
    dbClose();
    return r == 0 ? 0 : 1;
}
