// Reads an OFF file with OpenMesh and prints what it saw: "vertices V faces F",
// then the colour of each face, one "r g b" line per face.
#include <OpenMesh/Core/IO/MeshIO.hh>
#include <OpenMesh/Core/Mesh/PolyMesh_ArrayKernelT.hh>

#include <cstdio>

using Mesh = OpenMesh::PolyMesh_ArrayKernelT<>;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: offcheck FILE.off\n");
        return 2;
    }
    Mesh mesh;
    mesh.request_face_colors();
    OpenMesh::IO::Options options = OpenMesh::IO::Options::FaceColor;
    if (!OpenMesh::IO::read_mesh(mesh, argv[1], options)) {
        std::printf("cannot read %s\n", argv[1]);
        return 1;
    }
    std::printf("vertices %zu faces %zu\n", mesh.n_vertices(), mesh.n_faces());
    if (options.check(OpenMesh::IO::Options::FaceColor)) {
        for (auto face : mesh.faces()) {
            auto colour = mesh.color(face);
            std::printf("%d %d %d\n", colour[0], colour[1], colour[2]);
        }
    }
    return 0;
}
