/*
 * Creates, moves and deletes OpenGL objects through one owning type, and builds shader programs on
 * top of it. Name 0 means that nothing is owned, and each path that gives up an object sets it.
 * Because handles are wrapped as soon as they exist, an exception during compiling or linking
 * frees whatever was made so far. Creation and deletion call GL, so they need the right context to
 * be current.
 */
#include "platform/render/GlObjects.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "platform/engine/Log.h"

namespace render::gl {

Object Object::Generate(Kind kind) {
    GLuint n = 0;
    switch (kind) {
        case Kind::Buffer: glGenBuffers(1, &n); break;
        case Kind::VertexArray: glGenVertexArrays(1, &n); break;
        case Kind::Texture: glGenTextures(1, &n); break;
        case Kind::Sampler: glGenSamplers(1, &n); break;
        case Kind::Renderbuffer: glGenRenderbuffers(1, &n); break;
        case Kind::Framebuffer: glGenFramebuffers(1, &n); break;
        // glCreateShader needs the stage, which a Kind does not carry; CompileStage passes it
        // instead.
        case Kind::Shader: throw std::logic_error("gl::Object::Generate: create shaders with glCreateShader");
        case Kind::Program: n = glCreateProgram(); break;
    }
    if (n == 0) throw std::runtime_error("OpenGL could not create an object (out of memory or no context)");
    return Object(kind, n);
}

Object& Object::operator=(Object&& o) noexcept {
    if (this != &o) {
        // The object held so far is deleted before the new name is taken over. Without the
        // self-assignment test above, this would delete the very object being assigned.
        Reset();
        m_kind = o.m_kind;
        m_name = o.m_name;
        o.m_name = 0;
    }
    return *this;
}

void Object::Reset() {
    // An empty or moved-from owner makes no GL call, so it may be destroyed without a context.
    if (m_name == 0) return;
    switch (m_kind) {
        case Kind::Buffer: glDeleteBuffers(1, &m_name); break;
        case Kind::VertexArray: glDeleteVertexArrays(1, &m_name); break;
        case Kind::Texture: glDeleteTextures(1, &m_name); break;
        case Kind::Sampler: glDeleteSamplers(1, &m_name); break;
        case Kind::Renderbuffer: glDeleteRenderbuffers(1, &m_name); break;
        case Kind::Framebuffer: glDeleteFramebuffers(1, &m_name); break;
        case Kind::Shader: glDeleteShader(m_name); break;
        case Kind::Program: glDeleteProgram(m_name); break;
    }
    // Clearing the name makes a second Reset, or the destructor after a Reset, do nothing.
    m_name = 0;
}

namespace {

Object CompileStage(std::string_view program, GLenum stage, const char* source) {
    Object shader(Object::Kind::Shader, glCreateShader(stage));
    if (!shader) throw std::runtime_error("OpenGL could not create a shader for '" + std::string(program) + "'");
    glShaderSource(shader.name(), 1, &source, nullptr);
    glCompileShader(shader.name());
    GLint ok = GL_FALSE;
    glGetShaderiv(shader.name(), GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetShaderiv(shader.name(), GL_INFO_LOG_LENGTH, &length);
        // At least one zeroed char, so the message below gets a valid empty string when the driver
        // has no log.
        std::vector<char> log(static_cast<std::size_t>(std::max(length, 1)));
        glGetShaderInfoLog(shader.name(), length, nullptr, log.data());
        throw std::runtime_error("The " + std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                                 " shader of '" + std::string(program) + "' does not compile: " + log.data());
    }
    return shader;
}

}  // namespace

Object CompileProgram(std::string_view name, const char* vertexSource, const char* fragmentSource) {
    Object vs = CompileStage(name, GL_VERTEX_SHADER, vertexSource);
    Object fs = CompileStage(name, GL_FRAGMENT_SHADER, fragmentSource);
    Object program = Object::Generate(Object::Kind::Program);
    glAttachShader(program.name(), vs.name());
    glAttachShader(program.name(), fs.name());
    glLinkProgram(program.name());
    // A shader that is still attached is merely marked for deletion. Detaching right after the
    // link, whether it worked or not, lets vs and fs really go when they leave scope.
    glDetachShader(program.name(), vs.name());
    glDetachShader(program.name(), fs.name());
    GLint ok = GL_FALSE;
    glGetProgramiv(program.name(), GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(program.name(), GL_INFO_LOG_LENGTH, &length);
        std::vector<char> log(static_cast<std::size_t>(std::max(length, 1)));
        glGetProgramInfoLog(program.name(), length, nullptr, log.data());
        throw std::runtime_error("The shader program '" + std::string(name) + "' does not link: " + log.data());
    }
    return program;
}

bool CheckErrors(std::string_view where) {
    std::string codes;
    for (int i = 0; i < 16; ++i) {  // a lost context can report errors for ever
        // GL can hold several error flags and each call returns and clears one, so reading goes on
        // until none is left or 16 have been read. Two errors are logged as, for example, "0x0500,
        // 0x0502".
        GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%04X", e);
        codes += codes.empty() ? buf : std::string(", ") + buf;
    }
    if (codes.empty()) return false;
    engine::Log::Error("OpenGL error after " + std::string(where) + ": " + codes);
    return true;
}

}  // namespace render::gl
