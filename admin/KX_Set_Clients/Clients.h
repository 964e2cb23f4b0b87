// KX_Set_Clients: the customer register with its contact persons. The
// request's state lives in one ClientsRequest made per request.
#pragma once
#include <string>

#include "ContactRegister.h"
#include "KX_Global.h"

struct Customer {
    int CustomerID = 0, CountryGroup = 0;
    std::string Company, Address, VisitAddress, City, Zipcode, Country, Phonenumber, Fax, Cellphonenumber, Name,
        WWWAddress, Department, Title, Path;
};

// Word numbers of the program.
inline constexpr unsigned kWordAddContact = 14, kWordNew = 15, kWordHasProjects = 22, kWordHasContacts = 47,
                          kWordDeleteContact = 61, kWordHasInvoices = 67, kWordHasBases = 68, kWordName = 69,
                          kWordNameTaken = 70, kWordPath = 71, kWordPathTaken = 74;

extern const ContactRegister kClientsRegister;

class ClientsRequest : public RegisterRequest {
public:
    ClientsRequest() : RegisterRequest(kClientsRegister) {}

    int fromProject = 0;
    bool autoTitle = false;  // the setting AutoTitle_on is "1"
    Customer customer;

    void readRequest() override;
    void loadOwner() override;
    void loadContactOwner() override { loadOwner(); }
    int storeOwner() override;
    void addMarkers(MarkerTable& markers) override;
};
