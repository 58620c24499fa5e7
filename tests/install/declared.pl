#!/usr/bin/perl
# Prints the functions that C and C++ headers declare, one name a line, as a dynamic symbol table
# shows them demangled and without their arguments: "store_open", "StoreTransaction::begin",
# "StoreTransaction::~StoreTransaction". Every declaration of a function at file or namespace
# scope, in extern "C" or in a class, counts; a typedef, a field that points to a function, an
# inline definition (its body in the header), an enum and a deleted or defaulted member do not.
#
# Usage: declared.pl HEADER...
use strict;
use warnings;

my @names;
for my $file (@ARGV) {
    open my $fh, '<', $file or die "declared.pl: $file: $!\n";
    my $text = do { local $/; <$fh> };
    close $fh;
    $text =~ s{/\*.*?\*/}{ }gs;                          # comments
    $text =~ s{//[^\n]*}{}g;
    $text =~ s{^[ \t]*#(?:[^\n]*\\\n)*[^\n]*}{}gm;      # preprocessor lines
    $text =~ s{"(?:[^"\\]|\\.)*"}{""}g;                  # strings: extern "C"
    $text =~ s{__attribute__\s*\(\((?:[^()]|\([^()]*\))*\)\)}{}g;
    $text =~ s{\b(?:public|private|protected)\s*:(?!:)}{;}g;

    my @scope;         # the class name of each open brace, "" for extern "C" and namespaces
    my $skipping = 0;  # depth inside a body that declares nothing (a function's, an enum's)
    my $statement = '';
    while ($text =~ /\G(.*?)([;{}])/gs) {
        my ($part, $mark) = ($1, $2);
        $statement .= $part;
        if ($skipping) {
            $skipping++ if $mark eq '{';
            $skipping-- if $mark eq '}';
            $statement = '';
            next;
        }
        if ($mark eq '{') {
            if ($statement =~ /\)\s*(?:const\s*)?(?:noexcept\s*)?$/ || $statement =~ /\benum\b/
                || $statement =~ /=\s*$/) {
                $skipping = 1;
            } elsif ($statement =~ /\b(?:class|struct|union)\s+(?:\w+\s+)*?(\w+)\s*(?::[^{]*)?$/) {
                push @scope, $1;
            } else {
                push @scope, '';
            }
        } elsif ($mark eq '}') {
            pop @scope;
        } else {
            my $name = declared_function($statement);
            if (defined $name) {
                my @classes = grep { $_ ne '' } @scope;
                push @names, join('::', @classes, $name);
            }
        }
        $statement = '';
    }
}
my %seen;
print "$_\n" for grep { !$seen{$_}++ } @names;

# The name that a declaration statement declares as a function, or undef.
sub declared_function {
    my ($s) = @_;
    $s =~ s/\s+/ /g;
    $s =~ s/^ //;
    return undef if $s =~ /^(?:typedef|using|friend|static_assert|enum|struct|class|union|template)\b/;
    return undef if $s =~ /=\s*(?:delete|default|0)\s*$/;
    return undef unless $s =~ /\(/;
    return undef if $s =~ /^[^(]*\(\s*(?:\w+\s*)?\*\s*\w+\s*\)\s*\(/; # a pointer: (*name)(...)
    return undef unless $s =~ /(~?\w+)\s*\(/;
    return $1;
}
