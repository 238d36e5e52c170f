"""The texture module: korrin.texture.texture.Texture."""
