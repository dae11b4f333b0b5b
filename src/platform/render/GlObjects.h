#pragma once
// Owners of OpenGL objects (internal to the renderer; needs a current GL context). Each owner
// deletes its object in its destructor, so it must be destroyed while the context that made it
// is still current: the window destroys its renderer before the context.

#include <epoxy/gl.h>

#include <string>
#include <string_view>

namespace render::gl {

class Object {
public:
    enum class Kind { Buffer, VertexArray, Texture, Sampler, Renderbuffer, Framebuffer, Shader, Program };

    Object() = default;
    // Generates a new object of the kind (shaders and programs: see CompileProgram).
    static Object Generate(Kind kind);
    Object(Kind kind, GLuint name) : m_kind(kind), m_name(name) {}
    ~Object() { Reset(); }
    Object(Object&& o) noexcept : m_kind(o.m_kind), m_name(o.m_name) { o.m_name = 0; }
    Object& operator=(Object&& o) noexcept;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    GLuint name() const { return m_name; }
    explicit operator bool() const { return m_name != 0; }
    void Reset();

private:
    Kind m_kind = Kind::Buffer;
    GLuint m_name = 0;
};

// Compiles and links a program from vertex and fragment sources. Throws std::runtime_error with
// the driver's log and the program's name when either stage or the link fails.
Object CompileProgram(std::string_view name, const char* vertexSource, const char* fragmentSource);

// Reports and clears pending GL errors as one error log line naming `where`; returns whether
// there were any.
bool CheckErrors(std::string_view where);

}  // namespace render::gl

// Checks GL errors after a step in debug builds only (a glGetError stalls the pipeline).
#ifndef NDEBUG
#define RAVIK_GL_CHECK(where) ::render::gl::CheckErrors(where)
#else
#define RAVIK_GL_CHECK(where) ((void)0)
#endif
