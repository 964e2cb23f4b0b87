// A customer's production folder: ProductionPath_Server + "/" + Path, with
// one subfolder per KX_Customer_Folders row. Path and the subfolder names
// are each one plain folder name, so nothing is made outside the root.
#pragma once
#include <string>
#include <vector>

class CustomerFolder {
public:
    // Makes the folder (it may exist) and its subfolders. True when the
    // customer's folder exists afterwards; message then holds the last
    // subfolder that could not be made, else it says why the folder was not
    // made. Messages name folders relative to the root, never the root.
    bool make(const std::string& path, std::string& message);
    // Removes again, when empty, what make created (a save that failed).
    void removeMade();

private:
    std::vector<std::string> made_;  // created folders, parents first
};
