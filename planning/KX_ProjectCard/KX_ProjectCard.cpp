// KX_ProjectCard: create a project or edit its head and prices.
#include "ProjectCard.h"

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("KX_ProjectCard", kCardRequests, projectCardRequest); });
}
